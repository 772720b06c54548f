/*
 * Tests the settings store end to end. Each test builds its file paths under a scoped test
 * environment, drives SettingsStore through writes, save and load, and then checks either the raw
 * file text or what a fresh store reads back. Several tests fork child processes: to run writers
 * that compete for the file, to hold or wait on the lock, or to bound a call that could hang.
 * Children end with _exit and report only through their exit status. Small helpers read and write
 * raw files and list folders in sorted order, so the checks do not depend on the order a directory
 * is read in.
 */
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "platform/test_lock_holder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pnix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file as bytes. A missing file reads as empty text, because nothing can be pulled
// from a filebuf that never opened.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates the parent folders first. The ofstream is a temporary, so it is flushed and closed at
// the end of the statement, before the store opens the file.
void writeAll(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Sorted, so tests can compare with a fixed list whatever order directory_iterator returns.
std::vector<std::string> folderContents(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` in a child process that is killed when it takes longer than `seconds`, so that a
// call which hangs fails the test instead of stopping the run. True when the body returned true.
template <class Body>::testing::AssertionResult finishesInTime(unsigned seconds, Body body)
{
    // On a failed fork nothing ran, so this reports failure instead of calling the body.
    pid_t pid = ::fork();
    if (pid < 0)
        return ::testing::AssertionFailure() << "fork failed";
    // The alarm's SIGALRM ends the child by default after `seconds`. _exit skips the test
    // framework's exit handlers, so only the exit code reaches the parent.
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal here is usually the alarm, meaning the body was still running when time ran out.
    if (WIFSIGNALED(status))
        return ::testing::AssertionFailure() << "killed by signal " << WTERMSIG(status) << " (hung?)";
    if (WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "the checks in the child failed";
    return ::testing::AssertionSuccess();
}

// Each test gets its own environment, and with it an empty folder for the settings file and the
// lock file beside it.
class SettingsStoreTest : public ::testing::Test {
protected:
    test::ScopedTestEnvironment env;
    fs::path file = env.root() / "ZOFIR" / "pnix.conf";
    fs::path lockFile = env.root() / "ZOFIR" / "pnix.conf.lock";
};

struct RoundTripCase {
    std::string section;
    std::string name;
    SettingsValue value;
};

// Cases that probe the edges of each kind: both ends of the 32-bit range, empty and 200000-byte
// texts, every escaped character, NUL, multi-byte UTF-8, all 256 byte values, and names the format
// must quote.
std::vector<RoundTripCase> roundTripCases()
{
    SettingsBytes everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.push_back(static_cast<uint8_t>(i));
    // "Controls" is split after \x7f because 'e' is a hex digit and would otherwise join the
    // escape. Its length is 11: seven letters and the four escapes \n, \r, \t and \x01, \x1f, \x7f
    // count as six bytes... seven letters a–e and d plus four characters; the explicit 11 matches.
    // "Nul" needs its explicit length 3, or the literal would stop at the NUL.
    return {
        { "Settings", "HistoryMax", int32_t { 1000 } },
        { "Settings", "Zero", int32_t { 0 } },
        { "Settings", "Minus", int32_t { -1 } },
        { "Settings", "Lowest", int32_t { INT32_MIN } },
        { "Settings", "Highest", int32_t { INT32_MAX } },
        { "Settings", "RegVersion", std::string("4") },
        { "Settings", "Empty", std::string() },
        { "Settings", "PluginPath", std::string("/home/u/My Plugins/\"x\"\\y") },
        { "Settings", "Controls",
            std::string("a\nb\rc\td\x01\x1f\x7f"
                        "e",
                11) },
        { "Settings", "Nul", std::string("a\0b", 3) },
        { "Settings", "Spaces", std::string("  both ends  ") },
        { "Settings", "Japanese", std::string("PNix画像ファイル") },
        { "Settings", "LooksLikeInt", std::string("dword:5") },
        { "Settings", "Long", std::string(200000, 'x') + "\"end\"" },
        { "Settings", "NoBytes", SettingsBytes {} },
        { "Settings", "EveryByte", everyByte },
        { "PageMan\\Frame1", "Left", int32_t { -32000 } },
        { "Recent File List", "File1", std::string("/tmp/a b.pnx") },
        { "Option\\Paint", "Color", int32_t { 0x00ff8040 } },
        { "a]b", "x", int32_t { 1 } },
        { "Names", "", std::string("unnamed") },
        { "Names", "with = sign", int32_t { 2 } },
        { "Names", " padded ", int32_t { 3 } },
        { "Names", "[bracket", int32_t { 4 } },
        { "Names", ";semicolon", int32_t { 5 } },
        { "Names", "#hash", int32_t { 6 } },
        { "Names", "\"quoted\"", int32_t { 7 } },
        { "Names", "back\\slash", int32_t { 8 } },
        { "Names", "line\nbreak", int32_t { 9 } },
        { "Names", "名前", int32_t { 10 } },
    };
}

// Every value is read back both from a second store that loads the file and from the writer
// itself. This checks both the parser and the in-memory state after a save.
TEST_F(SettingsStoreTest, TypedValuesSurviveSaveAndLoad)
{
    const auto cases = roundTripCases();
    SettingsStore writer(file);
    for (const auto& c : cases)
        ASSERT_TRUE(writer.set(c.section, c.name, c.value)) << c.section << " / " << c.name;
    ASSERT_TRUE(writer.save());

    SettingsStore reader(file);
    ASSERT_TRUE(reader.load());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section + " / " + c.name);
        EXPECT_EQ(reader.get(c.section, c.name), c.value);
        EXPECT_EQ(writer.get(c.section, c.name), c.value);
    }
    // Writing what was read gives the same text: nothing is lost or reordered.
    EXPECT_EQ(reader.serialize(), readAll(file));
}

// Pins the exact text: sections in insertion order, a blank line between sections but none after
// the last, an empty section as a bare header, and a name holding '=' written quoted.
TEST_F(SettingsStoreTest, FileFormatIsTypedIniWithFullSectionPaths)
{
    SettingsStore store(file);
    store.setInt("Settings", "HistoryMax", 1000);
    store.setText("Settings", "RegVersion", "4");
    store.setText("Settings", "PluginPath", "C:\\a \"b\"\n");
    store.setBytes("PageMan\\Frame1", "Layout", { 0x00, 0xab, 0x10 });
    store.setInt("PageMan\\Frame1", "Left", -5);
    store.createSection("Recent File List");
    store.setText("Names", "a=b", "x");
    ASSERT_TRUE(store.save());
    EXPECT_EQ(readAll(file),
        "[Settings]\n"
        "HistoryMax=dword:1000\n"
        "RegVersion=\"4\"\n"
        "PluginPath=\"C:\\\\a \\\"b\\\"\\n\"\n"
        "\n"
        "[PageMan\\Frame1]\n"
        "Layout=hex:00,ab,10\n"
        "Left=dword:-5\n"
        "\n"
        "[Recent File List]\n"
        "\n"
        "[Names]\n"
        "\"a=b\"=\"x\"\n");
}

// Each rejected line is broken in one way: no '=', an empty or non-numeric dword, 2147483648
// (INT32_MAX + 1), an unclosed quote, an unknown escape, text after the closing quote, an odd or
// non-hex digit, and no type prefix. What is accepted shows the tolerance: a BOM, CRLF endings,
// spaces around '=' and ':', and an upper-case "HEX:" with spaces in the list.
TEST_F(SettingsStoreTest, ReadsHandWrittenFileAndSkipsWhatItCannotRead)
{
    // Headers that are unclosed, that do not end at their ']', that are empty, or that hold an
    // empty word make the lines after them be dropped. "[settings]" reopens Settings without
    // regard to case, so "Later" is appended to it.
    writeAll(file,
        "\xEF\xBB\xBF"
        "Orphan=dword:1\r\n"
        "; a comment\r\n"
        "[Settings]\r\n"
        "  HistoryMax = dword: 250  \r\n"
        "NoEquals\n"
        "Empty=dword:\n"
        "Letters=dword:12a\n"
        "TooBig=dword:2147483648\n"
        "Unclosed=\"abc\n"
        "BadEscape=\"a\\qb\"\n"
        "Trailing=\"a\" b\n"
        "OddHex=hex:1\n"
        "BadHex=hex:zz\n"
        "Unknown=42\n"
        "Bytes=HEX: 01 , 02\n"
        "Kept=\"yes\"\n"
        "[Broken\n"
        "Lost=dword:1\n"
        "[Also]broken]x\n"
        "Lost2=dword:1\n"
        "[]\n"
        "Lost3=dword:1\n"
        "[Bad\\\\Path]\n"
        "Lost4=dword:1\n"
        "[Empty Section]\n"
        "[settings]\n"
        "Later=dword:7\n");
    SettingsStore store(file);
    ASSERT_TRUE(store.load());
    // Only two top-level sections remain: the broken headers created nothing, and the orphan value
    // before the first header was dropped.
    EXPECT_EQ(store.sectionNames(), (std::vector<std::string> { "Settings", "Empty Section" }));
    EXPECT_EQ(
        store.valueNames("Settings"), (std::vector<std::string> { "HistoryMax", "Bytes", "Kept", "Later" }));
    EXPECT_EQ(store.getInt("Settings", "HistoryMax"), 250);
    EXPECT_EQ(store.getBytes("Settings", "Bytes"), (SettingsBytes { 1, 2 }));
    EXPECT_EQ(store.getText("Settings", "Kept"), "yes");
    EXPECT_EQ(store.getInt("Settings", "Later"), 7);
    EXPECT_TRUE(store.sectionExists("Empty Section"));
    EXPECT_TRUE(store.valueNames("Empty Section").empty());
}

TEST_F(SettingsStoreTest, NamesKeepTheirCaseAndCompareWithoutIt)
{
    SettingsStore store(file);
    // The second write matches the first section and value without regard to case. It overwrites
    // the value, but the spelling first used is kept, as the saved line shows.
    store.setInt("PageMan\\Frame1", "Left", 1);
    store.setInt("pageman\\FRAME1", "LEFT", 2);
    store.setInt("PageManager", "Left", 3);
    EXPECT_EQ(store.getInt("PAGEMAN\\frame1", "left"), 2);
    EXPECT_EQ(store.valueNames("pageman\\frame1"), (std::vector<std::string> { "Left" }));
    EXPECT_EQ(store.sectionNames(), (std::vector<std::string> { "PageMan", "PageManager" }));
    EXPECT_TRUE(store.sectionExists("PAGEMAN"));
    ASSERT_TRUE(store.save());
    EXPECT_NE(readAll(file).find("[PageMan\\Frame1]\nLeft=dword:2\n"), std::string::npos);

    // Deleting "pageman" removes PageMan\Frame1 but not PageManager. A section below another one
    // is matched by whole words, not by a prefix of the text.
    EXPECT_TRUE(store.deleteSection("pageman"));
    EXPECT_FALSE(store.sectionExists("PageMan\\Frame1"));
    EXPECT_EQ(store.getInt("PageManager", "Left"), 3);
    EXPECT_TRUE(store.deleteValue("PAGEMANAGER", "LEFT"));
    EXPECT_FALSE(store.getInt("PageManager", "Left"));
    // The section outlives its last value because it was created by a write, not just implied.
    EXPECT_TRUE(store.sectionExists("PageManager"));
}

TEST_F(SettingsStoreTest, ReadingAbsentOrOtherKindGivesDefaultAndWritesNothing)
{
    SettingsStore store(file);
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.getInt("Settings", "HistoryMax", 1000), 1000);
    EXPECT_EQ(store.getText("Settings", "PluginPath", "dflt"), "dflt");
    EXPECT_FALSE(store.getBytes("Nowhere", "x"));
    EXPECT_FALSE(store.sectionExists("Settings"));
    // A save with nothing pending does not even create the folder.
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(fs::exists(file.parent_path()));

    // A text that looks like a number is never converted: getInt gives the default and getBytes
    // gives nothing.
    store.setText("Settings", "Number", "12");
    EXPECT_EQ(store.getInt("Settings", "Number", 5), 5);
    EXPECT_EQ(store.getText("Settings", "Number", ""), "12");
    EXPECT_FALSE(store.getBytes("Settings", "Number"));
}

TEST_F(SettingsStoreTest, SectionsListDirectChildrenInOrderOfFirstAppearance)
{
    SettingsStore store; // in memory
    // PageMan first appears through PageMan\Frame2, so it is listed before Settings even though
    // its own value is written later.
    store.setInt("PageMan\\Frame2", "x", 1);
    store.setInt("Settings", "x", 1);
    store.setInt("PageMan\\Frame1\\Deep", "x", 1);
    store.setInt("PageMan", "Count", 2);
    store.setInt("Option\\Paint", "x", 1);
    EXPECT_EQ(store.sectionNames(), (std::vector<std::string> { "PageMan", "Settings", "Option" }));
    EXPECT_EQ(store.sectionNames("PageMan"), (std::vector<std::string> { "Frame2", "Frame1" }));
    EXPECT_EQ(store.sectionNames("PageMan\\Frame1"), (std::vector<std::string> { "Deep" }));
    EXPECT_TRUE(store.sectionExists("Option")); // implied by the section below it
    // "Opt" is a prefix of "Option" but not a whole word, so it is not implied.
    EXPECT_FALSE(store.sectionExists("Opt"));
    EXPECT_TRUE(store.deleteSection("PageMan"));
    EXPECT_EQ(store.sectionNames(), (std::vector<std::string> { "Settings", "Option" }));
}

// Each sibling continues "Tool" with an ASCII character below '\\' (space, '!', '.', '-', '2',
// '['). Case-folded and compared as plain strings, it therefore falls between "tool" and
// "tool\\pen". The checks show that lookup, existence and deletion of Tool still reach Tool\\Pen
// past it, and leave the sibling alone.
TEST_F(SettingsStoreTest, ParentsAreFoundPastSiblingsThatSortBetween)
{
    // Each sibling sorts, as a flat string, between "tool" and "tool\pen".
    for (std::string_view sibling :
        { "Tool 2", "Tool!", "Tool.old", "Tool-x", "Tool2", "Tool[1]", "TOOL 2\\Deep" }) {
        SCOPED_TRACE(sibling);
        SettingsStore store;
        store.setInt(sibling, "x", 1);
        store.setInt("Tool\\Pen", "Size", 3);
        EXPECT_TRUE(store.sectionExists("Tool"));
        EXPECT_TRUE(store.sectionExists("tOOL"));
        EXPECT_TRUE(store.sectionExists("TOOL\\PEN"));
        EXPECT_FALSE(store.sectionExists("Too"));
        EXPECT_TRUE(store.deleteSection("tool"));
        EXPECT_FALSE(store.sectionExists("Tool"));
        EXPECT_FALSE(store.deleteSection("Tool"));
        EXPECT_TRUE(store.sectionExists(sibling));
        EXPECT_EQ(store.getInt(sibling, "x"), 1);
    }
}

TEST_F(SettingsStoreTest, InvalidSectionPathsAreRefused)
{
    SettingsStore store;
    // Covers each rule: an empty path, an empty first, last or middle word, and control
    // characters.
    for (std::string_view path : { "", "\\Settings", "Settings\\", "a\\\\b", "a\nb", "a\tb" }) {
        EXPECT_FALSE(store.setInt(path, "x", 1)) << path;
        EXPECT_FALSE(store.createSection(path)) << path;
    }
    EXPECT_TRUE(store.sectionNames().empty());
}

TEST_F(SettingsStoreTest, SaveMergesWithAnotherWriter)
{
    {
        // The seed store is gone before first and second load, so both start from the same file.
        SettingsStore seed(file);
        seed.setInt("Settings", "Shared", 1);
        seed.setInt("Settings", "Gone", 1);
        seed.setInt("Old\\Child", "x", 1);
        ASSERT_TRUE(seed.save());
    }
    SettingsStore first(file);
    SettingsStore second(file);
    ASSERT_TRUE(first.load());
    ASSERT_TRUE(second.load());

    first.setInt("Settings", "First", 10);
    first.setInt("Settings", "Shared", 11);
    first.deleteValue("Settings", "Gone");
    first.deleteSection("Old");
    second.setInt("Settings", "Second", 20);
    second.setInt("settings", "SHARED", 21);
    second.setInt("Old\\New", "y", 2);
    // First saves its changes onto the seed file. Second then reloads that result and replays only
    // its own changes, so Shared ends as 21 and First, Gone and Old stay as first left them.
    ASSERT_TRUE(first.save());
    ASSERT_TRUE(second.save());

    SettingsStore fresh(file);
    ASSERT_TRUE(fresh.load());
    EXPECT_EQ(fresh.getInt("Settings", "First"), 10);
    EXPECT_EQ(fresh.getInt("Settings", "Second"), 20);
    EXPECT_EQ(fresh.getInt("Settings", "Shared"), 21); // the later save wins
    EXPECT_FALSE(fresh.getInt("Settings", "Gone"));
    EXPECT_FALSE(fresh.sectionExists("Old\\Child"));
    EXPECT_EQ(fresh.getInt("Old\\New", "y"), 2);
    // The second writer now also sees what the first one saved.
    EXPECT_EQ(second.getInt("Settings", "First"), 10);

    // A load keeps changes that are not saved yet.
    second.setInt("Settings", "Pending", 5);
    ASSERT_TRUE(second.load());
    EXPECT_EQ(second.getInt("Settings", "Pending"), 5);
}

// Six processes each save 15 times, one value per save. All 90 values must survive, which only
// holds if every save merges under the lock.
TEST_F(SettingsStoreTest, ConcurrentProcessesKeepEveryChange)
{
    constexpr int kProcesses = 6;
    constexpr int kSaves = 15;
    // The folder does not exist yet: the first saves race to make it. The children start
    // together when the parent closes the pipe.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child closes its copy of the write end, so the parent's close gives EOF and releases
        // every child at once. The loop retries reads cut short by a signal.
        if (pid == 0) {
            ::close(start[1]);
            char byte;
            while (::read(start[0], &byte, 1) < 0 && errno == EINTR) { }
            SettingsStore store(file);
            bool ok = store.load();
            for (int i = 0; i < kSaves && ok; ++i) {
                store.setInt("Process" + std::to_string(p), "Save" + std::to_string(i), i);
                ok = store.save();
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SettingsStore result(file);
    ASSERT_TRUE(result.load());
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kSaves; ++i)
            EXPECT_EQ(result.getInt("Process" + std::to_string(p), "Save" + std::to_string(i)), i);
    }
}

TEST_F(SettingsStoreTest, SaveAndDeletionGiveUpOnALockHeldTooLong)
{
    SettingsStore store(file);
    store.setInt("Settings", "Old", 1);
    ASSERT_TRUE(store.save());
    const std::string before = readAll(file);
    // Both calls below wait 150ms each, so together they take at least 300ms. Staying under 2s
    // shows they gave up instead of waiting for the holder to let go.
    store.setLockWait(150ms);
    {
        // The holder lets go after a few seconds, so a save that waits for it fails the checks
        // below instead of hanging.
        test::ScopedLockHolder holder(lockFile);
        ASSERT_TRUE(holder.locked());
        store.setInt("Settings", "New", 2);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(store.save());
        EXPECT_EQ(store.lastError(), EWOULDBLOCK);
        EXPECT_FALSE(store.deleteApplicationTree());
        EXPECT_EQ(store.lastError(), EWOULDBLOCK);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, 300ms);
        EXPECT_LT(waited, 2s);
        EXPECT_EQ(readAll(file), before);
        // The failed deletion has already emptied the store in memory, while the file keeps its
        // old text until a save succeeds.
        EXPECT_TRUE(store.sectionNames().empty());
        store.setInt("Settings", "After", 3);
    }
    // Once the lock is free, the deletion that could not happen goes before the later change.
    ASSERT_TRUE(store.save());
    // The pending deletion is written first, so Old is gone and only the later change remains.
    EXPECT_EQ(readAll(file), "[Settings]\nAfter=dword:3\n");
}

TEST_F(SettingsStoreTest, WaiterOnALockFileThatADeletionUnlinkedTakesTheNewOne)
{
    // A deletion unlinks the lock file while holding it; a save that was waiting for it then gets
    // a lock nobody else sees, while a newcomer locks a fresh file. The waiter must wait for the
    // newcomer instead of writing beside it.
    fs::create_directories(file.parent_path());
    // The waiter is forked before the lock is taken, so that it does not share the lock.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // flock locks belong to the open file description, and a fork shares it. Forking before open
    // keeps the waiter from sharing the parent's lock.
    pid_t waiter = ::fork();
    ASSERT_GE(waiter, 0);
    // The alarm ends the waiter if it blocks for good. It starts its save only after the byte
    // arrives, that is, once the parent holds the lock.
    if (waiter == 0) {
        ::alarm(20);
        char c = 0;
        ::close(go[1]);
        if (::read(go[0], &c, 1) != 1)
            ::_exit(2);
        SettingsStore store(file);
        store.setInt("Settings", "Waiter", 1);
        ::_exit(store.save() ? 0 : 1);
    }
    ::close(go[0]);
    int deleting = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(deleting, 0);
    ASSERT_EQ(::flock(deleting, LOCK_EX), 0);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    const fs::path lockTarget = fs::canonical(lockFile);
    // The waiter counts as waiting once one of its descriptors links to the lock file. This is
    // polled every 10ms, for at most 500 tries (about 5s).
    auto holdsLockFile = [&] {
        std::error_code ec;
        const fs::path fds = "/proc/" + std::to_string(waiter) + "/fd";
        for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
            if (fs::read_symlink(it->path(), ec) == lockTarget)
                return true;
        }
        return false;
    };
    bool waiting = false;
    for (int i = 0; i < 500 && !waiting; ++i) {
        waiting = holdsLockFile();
        if (!waiting)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(waiting);

    // Stands in for a deletion: the file is unlinked while still locked, and a newcomer locks a
    // fresh file at the same path before the old lock is released.
    ASSERT_EQ(::unlink(lockFile.c_str()), 0);
    int newcomer = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(newcomer, 0);
    ASSERT_EQ(::flock(newcomer, LOCK_EX), 0);
    ::close(deleting);
    // The waiter's default lock wait is 5000ms, so over these 400ms it must still be blocked on
    // the newcomer's file rather than have saved.
    std::this_thread::sleep_for(400ms);
    EXPECT_FALSE(fs::exists(file)) << "the waiter saved while the newcomer held the lock";
    ::close(newcomer);

    int status = 0;
    ASSERT_EQ(::waitpid(waiter, &status, 0), waiter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SettingsStore result(file);
    ASSERT_TRUE(result.load());
    EXPECT_EQ(result.getInt("Settings", "Waiter"), 1);
}

TEST_F(SettingsStoreTest, FailedSaveLeavesOldFileWholeAndKeepsChangesPending)
{
    SettingsStore store(file);
    store.setInt("Settings", "HistoryMax", 1000);
    ASSERT_TRUE(store.save());
    const std::string before = readAll(file);

    // The pending list mixes a write, a section deletion that removes it, and a new section. The
    // hook sees a finished temporary file holding the new section.
    store.setInt("Settings", "HistoryMax", 5);
    store.deleteSection("Settings");
    store.setText("Other", "x", "y");
    fs::path seenTemporary;
    store.setBeforeReplaceHook([&](const fs::path& temporary) {
        seenTemporary = temporary;
        EXPECT_NE(readAll(temporary).find("[Other]"), std::string::npos);
        return false;
    });
    EXPECT_FALSE(store.save());
    EXPECT_NE(store.lastError(), 0);
    // The temporary file sits beside the target and is named with this process's pid. After the
    // failure it is removed, leaving only the file and its lock.
    EXPECT_EQ(seenTemporary.parent_path(), file.parent_path());
    const std::string ownPrefix = "pnix.conf.tmp-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(seenTemporary.filename().string().rfind(ownPrefix, 0), 0u) << seenTemporary;
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(
        folderContents(file.parent_path()), (std::vector<std::string> { "pnix.conf", "pnix.conf.lock" }));

    // With the hook cleared, the same pending changes are saved. Settings stays deleted, showing
    // that the order of the changes was kept.
    store.setBeforeReplaceHook({});
    ASSERT_TRUE(store.save());
    SettingsStore fresh(file);
    ASSERT_TRUE(fresh.load());
    EXPECT_FALSE(fresh.sectionExists("Settings"));
    EXPECT_EQ(fresh.getText("Other", "x"), "y");
}

TEST_F(SettingsStoreTest, CrashDuringSaveLeavesOldFileWhole)
{
    // The default "fast" death-test style forks here, so the child writes this test's file.
    {
        SettingsStore store(file);
        store.setInt("Settings", "HistoryMax", 1000);
        ASSERT_TRUE(store.save());
    }
    const std::string before = readAll(file);
    // The hook ends the child before the rename, so its temporary file is left behind, named with
    // the child's pid.
    EXPECT_EXIT(
        {
            SettingsStore store(file);
            store.load();
            store.setInt("Settings", "HistoryMax", 5);
            store.setBeforeReplaceHook([](const fs::path&) -> bool { ::_exit(7); });
            store.save();
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(readAll(file), before);

    // The next save replaces the leftover temporary file.
    SettingsStore store(file);
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.getInt("Settings", "HistoryMax"), 1000);
    store.setInt("Settings", "HistoryMax", 6);
    ASSERT_TRUE(store.save());
    // The child no longer runs, so the next save removes its leftover and the folder holds only
    // the file and its lock.
    EXPECT_EQ(
        folderContents(file.parent_path()), (std::vector<std::string> { "pnix.conf", "pnix.conf.lock" }));
}

TEST_F(SettingsStoreTest, SaveRemovesTemporaryFilesOfWritersThatNoLongerRun)
{
    SettingsStore store(file);
    store.setInt("Settings", "x", 1);
    ASSERT_TRUE(store.save());
    // A child that is reaped at once gives a pid whose writer no longer runs.
    pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);

    const fs::path folder = file.parent_path();
    const std::string dead = std::to_string(gone);
    struct Leftover {
        std::string name;
        bool removedBySave;
        bool removedByDeletion;
    };
    // The entries are: a dead writer's file, this process's own, the bare suffix, and pid 1's,
    // which is running. The rest do not follow the name pattern or belong to another file.
    // Deletion takes every file of this store, but never names outside the pattern.
    const Leftover leftovers[] = {
        { "pnix.conf.tmp-" + dead + "-0", true, true },
        { "pnix.conf.tmp-" + std::to_string(::getpid()) + "-9", true, true }, // this process saves now
        { "pnix.conf.tmp", true, true }, // an earlier version's
        { "pnix.conf.tmp-1-0", false, true }, // its writer may run
        { "pnix.conf.tmp-x", false, false },
        { "pnix.conf.tmp-" + dead, false, false },
        { "other.conf.tmp-" + dead + "-0", false, false },
    };
    for (const Leftover& l : leftovers)
        writeAll(folder / l.name, "partial");

    store.setInt("Settings", "x", 2);
    ASSERT_TRUE(store.save());
    for (const Leftover& l : leftovers)
        EXPECT_EQ(fs::exists(folder / l.name), !l.removedBySave) << l.name;
    ASSERT_TRUE(store.deleteApplicationTree());
    for (const Leftover& l : leftovers)
        EXPECT_EQ(fs::exists(folder / l.name), !l.removedByDeletion) << l.name;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(SettingsStoreTest, UnreadableFileIsNeverOverwritten)
{
    // A folder at the file's path fails the load with EISDIR. The save then fails too, leaving the
    // folder as it is while the value stays in memory.
    fs::create_directories(file); // a folder where the file should be
    SettingsStore store(file);
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.lastError(), EISDIR);
    store.setInt("Settings", "x", 1);
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(store.getInt("Settings", "x"), 1);
}

TEST_F(SettingsStoreTest, FifoInPlaceOfTheFileOrItsLockFailsWithoutHanging)
{
    struct Case {
        const char* what;
        bool fifoIsSettings; // else the lock file
    };
    // In the lock-file case, the load succeeds because there is no settings file. Only the save
    // trips over the FIFO.
    for (const Case& c : { Case { "settings file", true }, Case { "lock file", false } }) {
        SCOPED_TRACE(c.what);
        const fs::path fifo = c.fifoIsSettings ? file : lockFile;
        fs::create_directories(file.parent_path());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opening a FIFO could block, so the body runs in a child bounded to 10 seconds.
        EXPECT_TRUE(finishesInTime(10, [&] {
            SettingsStore store(file);
            // Refused like an unreadable file; loading does not touch the lock.
            bool loadAsExpected
                = c.fifoIsSettings ? !store.load() && store.lastError() == EINVAL : store.load();
            store.setInt("Settings", "x", 1);
            bool saveRefused = !store.save() && store.lastError() == EINVAL;
            struct stat st { };
            bool untouched = ::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)
                && (c.fifoIsSettings || !fs::exists(file));
            // Deleting the tree removes the FIFO with the rest.
            bool deleted = store.deleteApplicationTree() && !fs::exists(file.parent_path());
            return loadAsExpected && saveRefused && untouched && deleted;
        }));
        // Clears the folder so the next case starts from nothing.
        fs::remove_all(file.parent_path());
    }
}

TEST_F(SettingsStoreTest, SaveKeepsPermissionsAndWritesThroughALink)
{
    fs::path real = env.root() / "dotfiles" / "pnix.conf";
    writeAll(real, "[Settings]\nA=dword:1\n");
    ::chmod(real.c_str(), 0600);
    fs::create_directories(file.parent_path());
    // The settings path is a symlink to a file with mode 0600. The save must replace the target's
    // contents while keeping the link and the mode.
    fs::create_symlink(real, file);

    SettingsStore store(file);
    ASSERT_TRUE(store.load());
    store.setInt("Settings", "B", 2);
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readAll(real), "[Settings]\nA=dword:1\nB=dword:2\n");
    struct stat st { };
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, DeletingTheTreeRemovesTheCompanyFolderOnlyWhenEmpty)
{
    const fs::path other = file.parent_path() / "other.conf";
    // Both cases share one environment. The first leaves no folder, and the second creates it
    // again on save.
    for (bool otherProgram : { false, true }) {
        SCOPED_TRACE(otherProgram ? "with another program's file" : "alone");
        SettingsStore store(file);
        store.setInt("Settings", "x", 1);
        ASSERT_TRUE(store.save());
        if (otherProgram)
            writeAll(other, "keep");
        ASSERT_TRUE(store.deleteApplicationTree());
        EXPECT_TRUE(store.sectionNames().empty());
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(fs::exists(file.parent_path()), otherProgram);
        if (otherProgram) {
            EXPECT_EQ(folderContents(file.parent_path()), (std::vector<std::string> { "other.conf" }));
            EXPECT_EQ(readAll(other), "keep");
        }
        // Nothing is pending: saving now writes nothing.
        ASSERT_TRUE(store.save());
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST(SettingsFiles, FollowTheXdgRules)
{
    test::ScopedTestEnvironment env;
    struct Case {
        const char* configHome; // nullptr: unset
        fs::path expected;
    };
    // Only an absolute XDG_CONFIG_HOME is used. An unset, empty or relative one falls back to
    // ~/.config.
    const Case cases[] = {
        { nullptr, env.home() / ".config/ZOFIR/pnix.conf" },
        { "", env.home() / ".config/ZOFIR/pnix.conf" },
        { "relative/config", env.home() / ".config/ZOFIR/pnix.conf" },
        { "/elsewhere/cfg", "/elsewhere/cfg/ZOFIR/pnix.conf" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configHome ? c.configHome : "(unset)");
        if (c.configHome)
            ::setenv("XDG_CONFIG_HOME", c.configHome, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(userSettingsFile(), c.expected);
    }
    ::setenv("XDG_DATA_HOME", "data", 1);
    EXPECT_EQ(userDataHome(), env.home() / ".local/share");
}

} // namespace
} // namespace pnix
