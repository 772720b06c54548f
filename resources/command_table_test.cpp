/*
 * Checks the command table against its lookups: ids and names are unique, findCommand returns the
 * table's own row, ruleEnables gives the expected answer for each listed rule and fact set, and
 * isLaterCommand is true exactly for rows whose rule is Later.
 */
#include "resources/command_table.h"
#include "resources/commands.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace pnix {
namespace {

TEST(CommandTable, IdsAndNamesAreUniqueAndFindReturnsTheRow)
{
    std::set<int> ids;
    std::set<std::string> names;
    for (const CommandRow& row : commandTable()) {
        EXPECT_TRUE(ids.insert(row.id).second) << "id " << row.id << " twice";
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
        // Compares addresses, so findCommand must return a pointer into the span from
        // commandTable, not to a copy; ASSERT ends the test at the first mismatch.
        ASSERT_EQ(findCommand(row.id), &row);
    }
    // -1 stands for an id that no row uses, so the lookup must give null.
    EXPECT_EQ(findCommand(-1), nullptr);
    for (int named : { cmd::FileNew, cmd::EditUndo, cmd::ViewZoomFit, cmd::PathClose, cmd::PreviousTool })
        EXPECT_NE(findCommand(named), nullptr) << named;
}

TEST(CommandTable, RulesAgainstEveryFact)
{
    using W = EnabledWhen;
    struct Case {
        W rule;
        CommandFacts facts;
        std::optional<bool> enabled;
    };
    // Braced values fill CommandFacts in member order: hasImage, canUndo, canRedo, hasFile. So
    // file {true, false, false, true} is an image with a file and nothing to undo or redo.
    const CommandFacts none {}, image { true }, undo { true, true }, redo { true, false, true },
        file { true, false, false, true };
    // Undo, redo and file facts never enable a command without an image.
    const CommandFacts stale { false, true, true, true };
    // Handler rows expect std::nullopt whatever the facts. Later rows expect false even when an
    // image, undo or a file is present.
    const Case cases[] = {
        { W::Always, none, true },
        { W::Always, image, true },
        { W::HasImage, none, false },
        { W::HasImage, image, true },
        { W::CanUndo, image, false },
        { W::CanUndo, undo, true },
        { W::CanUndo, redo, false },
        { W::CanUndo, stale, false },
        { W::CanRedo, undo, false },
        { W::CanRedo, redo, true },
        { W::CanRedo, stale, false },
        { W::HasFile, image, false },
        { W::HasFile, file, true },
        { W::HasFile, stale, false },
        { W::Handler, none, std::nullopt },
        { W::Handler, image, std::nullopt },
        { W::Later, none, false },
        { W::Later, undo, false },
        { W::Later, file, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ruleEnables(c.rule, c.facts), c.enabled)
            << "rule " << int(c.rule) << " image " << c.facts.hasImage << " undo " << c.facts.canUndo
            << " redo " << c.facts.canRedo << " file " << c.facts.hasFile;
}

TEST(CommandTable, OnlyLaterRowsAreLaterCommands)
{
    // Checks both directions: every Later row is reported, and no other row is.
    for (const CommandRow& row : commandTable())
        EXPECT_EQ(isLaterCommand(row.id), row.enabledWhen == EnabledWhen::Later) << row.name;
    EXPECT_FALSE(isLaterCommand(-1));
}

} // namespace
} // namespace pnix
