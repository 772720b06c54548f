/*
 * Tests the general preferences against a settings store: the defaults and the order they are
 * written in, the round trip through the settings file, the limits applied on load, the once-only
 * load of the application state, the dialog's apply step, the start-up version check and the save
 * at exit. Each test runs in a scoped test environment with recording services, whose
 * `messages.shown` records each message the code shows and whose `messages.answers` supplies the
 * replies. Tests that need real files give the store `userSettingsFile()`; the others use a store
 * without a file.
 */
#include "platform/recording_services.h"
#include "platform/report.h"
#include "platform/test_environment.h"
#include "platform/test_lock_holder.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shell/app_settings.h"
#include "shell/file_association.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>

namespace pnix {
namespace {

namespace fs = std::filesystem;
using platform::Answer;
using platform::Buttons;

// Each test gets a fresh environment and fresh services. `env` is declared first, so it is
// constructed before the services and destroyed after them.
class AppSettingsTest : public ::testing::Test {
protected:
    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
};

// Every stored value with its default, in the order they are exchanged.
struct StoredDefault {
    const char* name;
    SettingsValue value;
};
// Booleans are stored as the integers 0 and 1 and the plug-in path as text. The first test checks
// each value and also that the section's names come out in exactly this order, so a new setting
// must be added here at the position where it is exchanged.
const StoredDefault kDefaults[] = {
    { "Command", int32_t { 0 } },
    { "HistoryMax", int32_t { 1000 } },
    { "PasteSelectMode", int32_t { 1 } },
    { "HidePageMode", int32_t { 0 } },
    { "CenterViewMode", int32_t { 1 } },
    { "PluginPath", std::string() },
    { "NewDocType", int32_t { 0 } },
    { "NewDocWidth", int32_t { 640 } },
    { "NewDocHeight", int32_t { 480 } },
    { "CompressLevel", int32_t { 1 } },
    { "MinLeftMemory", int32_t { 30 } },
    { "CanFilterColorBump", int32_t { 0 } },
    { "SliderBarColor", int32_t { 65280 } },
    { "SliderBackColor", int32_t { 15786465 } },
    { "UseCrossCursor", int32_t { 0 } },
    { "SavePreview", int32_t { 1 } },
};

// Gives every stored field a value other than its default, so a load or save that drops a field
// shows up as a mismatch. Command 9 and CompressLevel 9 sit at the top of their ranges and
// MinLeftMemory 0 at the bottom, so they survive the load limits.
AppSettings unusualSettings()
{
    AppSettings s;
    s.command = 9;
    s.historyMax = 12;
    s.pasteSelectMode = false;
    s.hidePageMode = true;
    s.centerViewMode = false;
    s.pluginPath = "/opt/filters";
    s.newDocType = 1;
    s.newDocWidth = 1024;
    s.newDocHeight = 2;
    s.compressLevel = 9;
    s.minLeftMemory = 0;
    s.canFilterColorBump = true;
    s.sliderBarColor = 0x0000ff;
    s.sliderBackColor = 0;
    s.useCrossCursor = true;
    s.savePreview = false;
    return s;
}

// A load from an empty store resets every field to its default, including those the caller had
// set, and must not create the section. The save that follows then writes every value.
TEST_F(AppSettingsTest, EmptyStoreGivesDefaultsWhichSaveInTableOrder)
{
    SettingsStore store;
    AppSettings loaded = unusualSettings();
    exchangeAppSettings(store, Direction::Load, loaded);
    EXPECT_EQ(loaded, AppSettings {});
    EXPECT_TRUE(store.sectionNames().empty());

    exchangeAppSettings(store, Direction::Save, loaded);
    std::vector<std::string> order;
    for (const StoredDefault& d : kDefaults) {
        order.push_back(d.name);
        EXPECT_EQ(store.get("Settings", d.name), d.value) << d.name;
    }
    // Compares the whole sequence of names, not just the set.
    EXPECT_EQ(store.valueNames("Settings"), order);
}

// The inner block destroys the first store before the second opens the same file, so the second
// store starts from the file alone.
TEST_F(AppSettingsTest, EveryValueSurvivesSaveAndLoadThroughTheFile)
{
    AppSettings saved = unusualSettings();
    {
        SettingsStore store(userSettingsFile());
        exchangeAppSettings(store, Direction::Save, saved);
        ASSERT_TRUE(store.save());
    }
    SettingsStore store(userSettingsFile());
    ASSERT_TRUE(store.load());
    AppSettings loaded;
    exchangeAppSettings(store, Direction::Load, loaded);
    EXPECT_EQ(loaded, saved);
}

// Each case starts from a store holding one value, so every other field loads its default and only
// the named field is checked. The boundaries show the limits: Command 9 and CompressLevel 0 are
// kept, and HistoryMax 70000 is kept because the 60000 cap applies only when the history is given
// its limit. HistoryMax 0, a negative size and MinLeftMemory -1 fall back to their defaults.
TEST_F(AppSettingsTest, StoredValuesOutsideTheirLimitsLoadAsDefaults)
{
    struct Case {
        const char* name;
        int32_t stored;
        // Pointer to the member this case checks, read through `loaded.*c.field`.
        int32_t AppSettings::*field;
        int32_t expected;
    };
    const Case cases[] = {
        { "Command", 12, &AppSettings::command, 0 },
        { "Command", -1, &AppSettings::command, 0 },
        { "Command", 9, &AppSettings::command, 9 },
        { "HistoryMax", 0, &AppSettings::historyMax, 1000 },
        { "HistoryMax", 70000, &AppSettings::historyMax, 70000 },
        { "NewDocType", 2, &AppSettings::newDocType, 0 },
        { "NewDocWidth", 0, &AppSettings::newDocWidth, 640 },
        { "NewDocHeight", -480, &AppSettings::newDocHeight, 480 },
        { "CompressLevel", 10, &AppSettings::compressLevel, 1 },
        { "CompressLevel", 0, &AppSettings::compressLevel, 0 },
        { "MinLeftMemory", -1, &AppSettings::minLeftMemory, 30 },
    };
    for (const Case& c : cases) {
        // One name appears in several cases, so the trace carries both the name and the stored
        // value.
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.stored));
        SettingsStore store;
        store.setInt("Settings", c.name, c.stored);
        AppSettings loaded;
        exchangeAppSettings(store, Direction::Load, loaded);
        EXPECT_EQ(loaded.*c.field, c.expected);
    }
}

// A save before any load writes nothing and returns false. The load then turns Command 12 (outside
// 0..9) into 0 for both the current and the previous tool. A second load returns false and keeps
// HistoryMax 50 although the store now holds 60. The save writes `state.command` (6) and puts 50
// back over the 60.
TEST_F(AppSettingsTest, StateLoadsOnceAndSavesOnlyAfterALoad)
{
    SettingsStore store;
    ApplicationState state;
    EXPECT_FALSE(exchangeApplicationState(state, store, Direction::Save));
    EXPECT_TRUE(store.sectionNames().empty());

    store.setInt("Settings", "Command", 12);
    store.setInt("Settings", "HistoryMax", 50);
    ASSERT_TRUE(exchangeApplicationState(state, store, Direction::Load));
    EXPECT_EQ(state.command, 0); // out of range: the paint tool
    EXPECT_EQ(state.previousCommand, 0);
    EXPECT_EQ(state.settings.historyMax, 50);
    EXPECT_FALSE(state.settings.associated);

    store.setInt("Settings", "HistoryMax", 60);
    EXPECT_FALSE(exchangeApplicationState(state, store, Direction::Load));
    EXPECT_EQ(state.settings.historyMax, 50);

    // The previous tool is not stored; only `command` reaches the setting Command.
    state.previousCommand = 0;
    state.command = 6;
    ASSERT_TRUE(exchangeApplicationState(state, store, Direction::Save));
    EXPECT_EQ(store.getInt("Settings", "Command"), 6);
    EXPECT_EQ(store.getInt("Settings", "HistoryMax"), 50);
}

// The association is set with the MIME database refresh replaced by one that does nothing, and the
// previous refresh is restored afterwards. The load that follows must report the registration in
// `associated`.
TEST_F(AppSettingsTest, LoadTellsWhetherTheDocumentTypeIsRegistered)
{
    MimeDatabaseRefresh previous = setMimeDatabaseRefresh([](const fs::path&) {});
    bool registered = setAssociation(true, "/usr/bin/pnix");
    setMimeDatabaseRefresh(previous);
    ASSERT_TRUE(registered);
    SettingsStore store;
    ApplicationState state;
    ASSERT_TRUE(exchangeApplicationState(state, store, Direction::Load));
    EXPECT_TRUE(state.settings.associated);
}

// Changing every value at once must call the five effects in the documented order, passing 60000
// to the history while the settings keep 70000. The lambdas check that the new memory reserve and
// slider colours are already in `state.settings` when their effects run.
TEST_F(AppSettingsTest, ApplyActsOnChangesInOrderAndKeepsTheTool)
{
    ApplicationState state;
    state.command = 3;
    state.settings.command = 3;
    std::vector<std::string> log;
    SettingsEffects effects;
    effects.setHistoryMax = [&](int32_t n) { log.push_back("history " + std::to_string(n)); };
    effects.setMinLeftMemory = [&](int32_t mb) {
        EXPECT_EQ(state.settings.minLeftMemory, mb); // stored before the history re-checks
        log.push_back("memory " + std::to_string(mb));
    };
    effects.setCenterViewMode = [&](bool on) { log.push_back(on ? "centre on" : "centre off"); };
    effects.sliderColoursChanged = [&] {
        EXPECT_EQ(state.settings.sliderBackColor, 0); // pages redraw with the new colours
        log.push_back("sliders");
    };
    effects.setAssociation = [&](bool on) { log.push_back(on ? "associate" : "dissociate"); };

    AppSettings next = unusualSettings();
    next.historyMax = 70000;
    next.associated = true;
    applySettings(state, next, effects);
    EXPECT_EQ(log,
        (std::vector<std::string> { "history 60000", "memory 0", "centre off", "sliders", "associate" }));
    AppSettings expected = next;
    expected.command = 3; // the dialog does not edit the tool
    EXPECT_EQ(state.settings, expected);
    EXPECT_EQ(state.settings.historyMax, 70000);

    // Unchanged values set nothing in motion, and only the changed slider colour is enough.
    log.clear();
    // Starts from the applied settings, so only the fields changed below differ.
    AppSettings same = state.settings;
    same.pluginPath = "/elsewhere";
    applySettings(state, same, effects);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(state.settings.pluginPath, "/elsewhere");
    // `sliderBackColor` is already 0 from the first apply, so the bar colour alone differs here
    // and still triggers the redraw.
    same.sliderBarColor = 1;
    same.sliderBackColor = 0;
    applySettings(state, same, effects);
    EXPECT_EQ(log, std::vector<std::string> { "sliders" });

    // Effects left empty are skipped.
    AppSettings defaults;
    // Returning to the defaults changes the history, memory, centring, sliders and association.
    // With no callbacks set, the values are still copied.
    applySettings(state, defaults, SettingsEffects {});
    EXPECT_EQ(state.settings.historyMax, 1000);
}

// Loads first because a save before a load writes nothing. The apply passes the capped 60000 to
// the history and writes nothing to the store. The exit save then writes the uncapped 70000.
TEST_F(AppSettingsTest, HistoryLimitIsCappedButStoredUncapped)
{
    SettingsStore store;
    ApplicationState state;
    ASSERT_TRUE(exchangeApplicationState(state, store, Direction::Load));
    int32_t history = 0;
    SettingsEffects effects;
    effects.setHistoryMax = [&](int32_t n) { history = n; };
    AppSettings next = state.settings;
    next.historyMax = 70000;
    applySettings(state, next, effects);
    EXPECT_EQ(history, 60000);
    EXPECT_TRUE(store.sectionNames().empty()); // nothing is written until exit
    ASSERT_TRUE(exchangeApplicationState(state, store, Direction::Save));
    EXPECT_EQ(store.getInt("Settings", "HistoryMax"), 70000);
}

// A missing value, an empty text, "4" or an integer 3 ask nothing. Any other text asks once with
// Yes and No, including "40", which only starts with 4, and only Yes deletes.
TEST_F(AppSettingsTest, VersionCheckAsksOnlyForAnotherNonEmptyVersion)
{
    struct Case {
        std::optional<SettingsValue> stored;
        Answer answer;
        bool asked;
        bool deleted;
    };
    const Case cases[] = {
        { std::nullopt, Answer::Yes, false, false },
        { SettingsValue { std::string() }, Answer::Yes, false, false },
        { SettingsValue { std::string("4") }, Answer::Yes, false, false },
        { SettingsValue { int32_t { 3 } }, Answer::Yes, false, false }, // not a text: absent
        { SettingsValue { std::string("3") }, Answer::No, true, false },
        { SettingsValue { std::string("3") }, Answer::Yes, true, true },
        { SettingsValue { std::string("40") }, Answer::Yes, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored) + (c.answer == Answer::Yes ? " Yes" : " No"));
        SettingsStore store;
        // A section outside Settings: its disappearance shows that the whole store was deleted,
        // not just the Settings section.
        store.setInt("PageMan\\Frame1", "Left", 10);
        if (c.stored)
            store.set("Settings", "RegVersion", *c.stored);
        // The fixture's services live for the whole loop, so the recorded messages and the queued
        // answers are reset for each case.
        services.messages.shown.clear();
        services.messages.answers = { c.answer };
        EXPECT_EQ(checkSettingsVersion(store), c.deleted);
        ASSERT_EQ(services.messages.shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(services.messages.shown[0].stringId, str::kRegistryVersionQuestion);
            EXPECT_EQ(services.messages.shown[0].buttons, Buttons::YesNo);
        }
        EXPECT_EQ(store.sectionExists("PageMan"), !c.deleted);
    }
}

// Runs twice. With the settings file alone in its folder, Yes must remove the folder as well; with
// another file beside it, the folder and that file must stay. Afterwards the same store is used as
// usual.
TEST_F(AppSettingsTest, AnsweringYesDeletesTheFileAndTheCompanyFolderWhenEmpty)
{
    const fs::path file = userSettingsFile();
    const fs::path company = file.parent_path();
    // The settings file sits in a folder of its own directly under the environment's configuration
    // home.
    ASSERT_EQ(company, env.configHome() / "ZOFIR");
    for (bool otherProgram : { false, true }) {
        SCOPED_TRACE(otherProgram ? "another program's file beside" : "alone");
        {
            SettingsStore old(file);
            old.setText("Settings", "RegVersion", "3");
            old.setInt("Settings", "HistoryMax", 5);
            ASSERT_TRUE(old.save());
        }
        // The temporary stream writes and closes at the end of the statement, before the store
        // loads.
        if (otherProgram)
            std::ofstream(company / "other.conf") << "keep";
        SettingsStore store(file);
        ASSERT_TRUE(store.load());
        services.messages.answers = { Answer::Yes };
        ASSERT_TRUE(checkSettingsVersion(store));
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(fs::exists(company), otherProgram);
        if (otherProgram) {
            EXPECT_TRUE(fs::exists(company / "other.conf"));
        }

        // The program then starts with defaults.
        ApplicationState state;
        // Nothing is left to load, so HistoryMax comes back as the default 1000 rather than the 5
        // written above.
        ASSERT_TRUE(exchangeApplicationState(state, store, Direction::Load));
        EXPECT_EQ(state.settings.historyMax, 1000);
    }
}

// The test expects No to leave the file alone, even after a later `save()`: its modification time
// and its bytes must stay as they were.
TEST_F(AppSettingsTest, AnsweringNoLeavesTheFileUntouched)
{
    const fs::path file = userSettingsFile();
    {
        SettingsStore old(file);
        old.setText("Settings", "RegVersion", "3");
        ASSERT_TRUE(old.save());
    }
    const auto written = fs::last_write_time(file);
    std::ifstream in(file);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SettingsStore store(file);
    ASSERT_TRUE(store.load());
    services.messages.answers = { Answer::No };
    EXPECT_FALSE(checkSettingsVersion(store));
    // Saving here shows that, after No, even a save does not rewrite the file.
    ASSERT_TRUE(store.save());
    EXPECT_EQ(store.getText("Settings", "RegVersion"), "3");
    EXPECT_EQ(fs::last_write_time(file), written);
    std::ifstream after(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), before);
}

// On a first start there is no file: the check asks nothing and the load gives the defaults. The
// exit sequence (state save, then version, then store save) writes every setting with RegVersion
// last, and the next start accepts it without a question.
TEST_F(AppSettingsTest, FirstStartAsksNothingAndExitWritesSettingsAndVersion)
{
    SettingsStore store(userSettingsFile());
    ASSERT_TRUE(store.load());
    EXPECT_FALSE(checkSettingsVersion(store));
    ApplicationState state;
    ASSERT_TRUE(exchangeApplicationState(state, store, Direction::Load));
    EXPECT_EQ(state.settings, AppSettings {});

    ASSERT_TRUE(exchangeApplicationState(state, store, Direction::Save));
    writeSettingsVersion(store);
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(services.messages.shown.empty());

    SettingsStore next(userSettingsFile());
    ASSERT_TRUE(next.load());
    EXPECT_EQ(next.getText("Settings", "RegVersion"), "4");
    // RegVersion is last because the version is written after the state save.
    EXPECT_EQ(next.valueNames("Settings").back(), "RegVersion");
    // The 16 settings plus RegVersion.
    EXPECT_EQ(next.valueNames("Settings").size(), std::size(kDefaults) + 1);
    EXPECT_FALSE(checkSettingsVersion(next));
}

// Three cases: a lock held by a helper, a folder where the file should be, and nothing in the way.
// Each failure shows one OK message naming the file and the reason: the locked-by-other text or
// the system's text for EISDIR.
TEST_F(AppSettingsTest, ExitTellsWhenTheSettingsCouldNotBeSaved)
{
    using namespace std::chrono_literals;
    const fs::path file = userSettingsFile();
    // The lock file sits beside the settings file, named by appending ".lock" to the file's full
    // name.
    const fs::path lockFile = file.string() + ".lock";
    struct Case {
        const char* what;
        std::string reason; // empty: saved, nothing shown
    };
    const Case cases[] = {
        { "another instance holds the lock", std::string(loadString(str::kSettingsLockedByOther)) },
        { "a folder in place of the file", strerrordesc_np(EISDIR) },
        { "nothing in the way", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so the folder made for the EISDIR case does not
        // affect the next case.
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        std::unique_ptr<test::ScopedLockHolder> holder;
        // The reason text selects the setup: the lock text uses the lock holder, and any other
        // non-empty text puts a folder in place of the file.
        if (c.reason == loadString(str::kSettingsLockedByOther)) {
            // It lets go after a few seconds: a save that waits for it fails below, not hangs.
            holder = std::make_unique<test::ScopedLockHolder>(lockFile);
            ASSERT_TRUE(holder->locked());
        } else if (!c.reason.empty()) {
            fs::create_directories(file);
        }
        services.messages.shown.clear();
        SettingsStore store(file);
        // With a 100 ms lock wait and the 2 s bound below, a save that waits for the helper shows
        // up as a failure rather than a long pause.
        store.setLockWait(100ms);
        writeSettingsVersion(store);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(saveSettingsAtExit(store), c.reason.empty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        if (c.reason.empty()) {
            EXPECT_TRUE(services.messages.shown.empty());
            continue;
        }
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_EQ(services.messages.shown[0].stringId, str::kSettingsNotSaved);
        EXPECT_EQ(services.messages.shown[0].text,
            formatText(loadString(str::kSettingsNotSaved), file.string(), c.reason));
        EXPECT_EQ(services.messages.shown[0].buttons, Buttons::Ok);
    }
}

} // namespace
} // namespace pnix
