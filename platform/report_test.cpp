/*
 * Tests report.cpp against recording services. The tests check the status writes made by nested
 * BusyStatus scopes, the layout of a system-error message, and how formatText treats directives
 * that have the wrong kind of argument or no argument left. Each test installs its own
 * ScopedRecordingServices, so the recorded lists start empty.
 */
#include "platform/recording_services.h"
#include "platform/report.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(BusyStatus, OnlyTheOutermostScopeWritesAndTheLastEndShowsReady)
{
    platform::ScopedRecordingServices services;
    {
        BusyStatus outer("saving");
        EXPECT_EQ(BusyStatus::depth(), 1);
        {
            // The inner scope raises the depth to 2 but writes no text and shows no cursor.
            BusyStatus inner("compressing", false);
            EXPECT_EQ(BusyStatus::depth(), 2);
        }
        // The inner scope's end leaves the outer text standing.
        EXPECT_EQ(services.status.texts, std::vector<std::string> { "saving" });
        EXPECT_EQ(services.status.waitCursor, std::vector<bool> { true });
    }
    EXPECT_EQ(BusyStatus::depth(), 0);
    // After the outer scope ends, the texts are its own then the ready text, and the cursor went
    // on then off because the outer scope turned it on.
    EXPECT_EQ(
        services.status.texts, (std::vector<std::string> { "saving", std::string(loadString(str::kReady)) }));
    EXPECT_EQ(services.status.waitCursor, (std::vector<bool> { true, false }));
}

TEST(BusyStatus, EmptyTextLeavesTheBarAndNoWaitCursorIsShown)
{
    platform::ScopedRecordingServices services;
    {
        // Empty text and no cursor: nothing is written at the start, yet the end still writes the
        // ready text.
        BusyStatus quiet("", false);
    }
    EXPECT_EQ(services.status.texts, std::vector<std::string> { std::string(loadString(str::kReady)) });
    EXPECT_TRUE(services.status.waitCursor.empty());
}

TEST(ReportSystemError, ContextThenAnEmptyLineThenTheSystemText)
{
    platform::ScopedRecordingServices services;
    // ENOENT has system text, so the report is shown and the call returns true.
    EXPECT_TRUE(ReportSystemError(ENOENT, "/tmp/a.pnx"));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    const std::string& text = services.messages.shown[0].text;
    EXPECT_EQ(text.rfind("/tmp/a.pnx\n\n", 0), 0u);
    EXPECT_GT(text.size(), std::string("/tmp/a.pnx\n\n").size());
}

TEST(FormatText, ArgumentsOfTheWrongKindAreLeftAsTheyStand)
{
    struct Case {
        const char* format;
        FormatArg first, second;
        const char* expected;
    };
    const Case cases[] = {
        { "%d x %d", int64_t { 640 }, int64_t { 480 }, "640 x 480" },
        { "%s\n\n%s", std::string("a.tif"), std::string("bad"), "a.tif\n\nbad" },
        { "%x", int64_t { 255 }, int64_t { 0 }, "ff" },
        { "%s", int64_t { 5 }, int64_t { 0 }, "%s" },
        { "%d%%", int64_t { 50 }, int64_t { 0 }, "50%" },
        { "%d %d %d", int64_t { 1 }, int64_t { 2 }, "1 2 %d" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatText(c.format, c.first, c.second), c.expected);
    }
}

} // namespace
} // namespace pnix
