#include "shell/ui/application.h"

#include <QStatusBar>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shell/ui/main_frame.h"

namespace pnix {
namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ApplicationTest : public ::testing::Test {
protected:
    std::filesystem::path settingsFile() const { return env.configHome() / "ZOFIR" / "pnix.conf"; }
    void writeSettings(const std::string& text)
    {
        std::filesystem::create_directories(settingsFile().parent_path());
        std::ofstream(settingsFile()) << text;
    }

    test::ScopedTestEnvironment env;
};

TEST_F(ApplicationTest, FirstStartShowsNoImageAndWritesEverySettingAtExit)
{
    {
        PnixApplication app;
        platform::ScopedRecordingServices services;
        ASSERT_TRUE(app.startUp({}));
        EXPECT_TRUE(services.messages.shown.empty()) << "no version question on a first start";
        EXPECT_TRUE(app.document().hasNoImage());
        std::string_view noImage = loadString(str::kNoImageTitle);
        EXPECT_EQ(app.mainFrame()->windowTitle(),
                  QString::fromUtf8(noImage.data(), qsizetype(noImage.size())) + " - PNix");
        EXPECT_EQ(app.mainFrame()->statusBar()->currentMessage().toStdString(), loadString(str::kReady));
        for (const char* folder : {"Pen", "Texture", "Light", "Preset"})
            EXPECT_TRUE(std::filesystem::is_directory(env.dataHome() / "pnix" / folder)) << folder;
        EXPECT_TRUE(std::filesystem::exists(env.dataHome() / "pnix" / "Preset" / "preset.lit"));
        EXPECT_TRUE(std::filesystem::exists(env.dataHome() / "pnix" / "Preset" / "preview.lit"));
        app.shutDown();
    }
    std::string stored = readFile(settingsFile());
    EXPECT_NE(stored.find("RegVersion=\"4\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("HistoryMax=dword:1000"), std::string::npos);
    EXPECT_NE(stored.find("[MainFrame]"), std::string::npos);
}

TEST_F(ApplicationTest, StartsWithANewImageOfTheRememberedSize)
{
    writeSettings("[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:32\nNewDocHeight=dword:16\nRegVersion=\"4\"\n");
    PnixApplication app;
    platform::ScopedRecordingServices services;
    ASSERT_TRUE(app.startUp({}));
    EXPECT_FALSE(app.document().hasNoImage());
    EXPECT_EQ(app.document().image().size(), (Point{32, 16}));
    EXPECT_EQ(app.document().image().pixel(31, 15)[3], 0) << "height 0 at start-up";
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(ApplicationTest, AnOldSettingsVersionIsOfferedForDeletion)
{
    writeSettings("[Settings]\nRegVersion=\"3\"\nNewDocType=dword:1\nNewDocWidth=dword:8\nNewDocHeight=dword:8\n");
    PnixApplication app;
    platform::ScopedRecordingServices services;
    services.messages.answers = {platform::Answer::Yes};
    ASSERT_TRUE(app.startUp({}));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kRegistryVersionQuestion);
    EXPECT_TRUE(app.document().hasNoImage()) << "the deleted settings give the defaults";
}

TEST_F(ApplicationTest, AFolderThatCannotBeCreatedEndsStartUp)
{
    std::filesystem::create_directories(env.dataHome() / "pnix");
    std::ofstream(env.dataHome() / "pnix" / "Pen") << "not a folder";
    PnixApplication app;
    platform::ScopedRecordingServices services;
    EXPECT_FALSE(app.startUp({}));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_NE(services.messages.shown[0].text.find("Pen"), std::string::npos);
}

}  // namespace
}  // namespace pnix
