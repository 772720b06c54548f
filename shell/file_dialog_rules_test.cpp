/*
 * Checks the file dialog rules against the real string table and a scoped test environment. The
 * filter tests parse each filter text from the string table and compare every entry's toolkit form
 * and first extension. They then check which entry an initial extension selects and how extensions
 * are swapped in file names. The folder test loads defaults from an empty store, converts folders
 * to their stored form and saves them. It then points XDG_DATA_HOME elsewhere and reloads, showing
 * that a relative folder follows the moved data folder while an absolute one stays where it was.
 */
#include "platform/program_folders.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shell/file_dialog_rules.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

namespace fs = std::filesystem;

TEST(FileDialogFilters, TheStringTableFiltersParse)
{
    std::vector<FileFilterEntry> open = parseFileFilter(loadString(str::kOpenImageFilter));
    ASSERT_EQ(open.size(), 5u);
    EXPECT_EQ(open[0].description, "すべての画像ﾌｧｲﾙ  (*.pnx,*.bmp,*.tif,*.tiff)");
    // The patterns include *.rle and *.dib, which the description does not list. firstExtension
    // reads the description first, so these two never decide which entry is chosen.
    EXPECT_EQ(open[0].patterns,
        (std::vector<std::string> { "*.pnx", "*.bmp", "*.rle", "*.dib", "*.tif", "*.tiff" }));
    EXPECT_EQ(open[4].patterns, (std::vector<std::string> { "*.*" }));

    struct Case {
        int filter;
        std::vector<std::string> toolkit; // the entries in the toolkit's form
        std::vector<std::string> extensions;
    };
    // Each case pairs a filter's string id with the expected toolkit string and first extension of
    // every entry; "" marks the all-files entry.
    const Case cases[] = {
        { str::kSaveDocumentFilter, { "PNix画像ﾌｧｲﾙ (*.pnx)", "TIFFﾌｧｲﾙ (*.tif *.tiff)" }, { "pnx", "tif" } },
        { str::kOpenImageFilter,
            { "すべての画像ﾌｧｲﾙ (*.pnx *.bmp *.rle *.dib *.tif *.tiff)", "PNix画像ﾌｧｲﾙ (*.pnx)",
                "ﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ (*.bmp *.rle *.dib)", "TIFFﾌｧｲﾙ (*.tif *.tiff)", "すべてのﾌｧｲﾙ (*)" },
            { "pnx", "pnx", "bmp", "tif", "" } },
        { str::kPenFileFilter, { "PNix筆設定ﾌｧｲﾙ (*.pen)" }, { "pen" } },
        { str::kTextureFileFilter, { "PNix 模様設定ﾌｧｲﾙ (*.gte)" }, { "gte" } },
        { str::kIllustratorFileFilter, { "Adobe Illustrator (*.ai)" }, { "ai" } },
    };
    for (const Case& c : cases) {
        // Labels failures with the filter's string id, since one loop checks several tables.
        SCOPED_TRACE(c.filter);
        std::vector<FileFilterEntry> entries = parseFileFilter(loadString(c.filter));
        ASSERT_EQ(entries.size(), c.toolkit.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(toolkitFilter(entries[i]), c.toolkit[i]);
            EXPECT_EQ(firstExtension(entries[i]), c.extensions[i]);
        }
    }
    // Neither an empty text nor a bare terminator yields an entry, because in both the first
    // description is empty.
    EXPECT_TRUE(parseFileFilter("").empty());
    EXPECT_TRUE(parseFileFilter("||").empty());
    EXPECT_EQ(parseFileFilter("Text (*.txt)|*.txt").size(), 1u) << "a missing closing || is tolerated";
}

TEST(FileDialogFilters, EntryAndExtensionForAnInitialName)
{
    std::vector<FileFilterEntry> save = parseFileFilter(loadString(str::kSaveDocumentFilter));
    struct Case {
        const char* extension;
        int index;
    };
    // "tiff" maps to 0 because only the TIFF entry's first extension, "tif", is compared; unknown
    // and empty extensions also fall back to 0.
    const Case cases[]
        = { { "tif", 1 }, { "TIF", 1 }, { ".tif", 1 }, { "pnx", 0 }, { "tiff", 0 }, { "bmp", 0 }, { "", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(filterIndexForExtension(save, c.extension), c.index);
    }

    struct Swap {
        const char* name;
        const char* extension;
        const char* result;
    };
    // ".hidden" has no extension under extensionOf's leading-dot rule, so "pnx" is appended rather
    // than replacing anything.
    const Swap swaps[] = {
        { "picture.tif", "pnx", "picture.pnx" },
        { "picture", "pnx", "picture.pnx" },
        { "a.b.tiff", "tif", "a.b.tif" },
        { ".hidden", "pnx", ".hidden.pnx" },
        { "picture.tif", "", "picture.tif" },
    };
    for (const Swap& s : swaps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(replaceExtension(s.name, s.extension), s.result);
    }
    EXPECT_EQ(extensionOf("/a.dir/file"), "");
    EXPECT_EQ(extensionOf("/a/file.PNX"), "PNX");
}

TEST(FileDialogFolders, OneFolderPerSlotStoredRelativeToTheProgram)
{
    test::ScopedTestEnvironment env;
    const fs::path program = userDataFolder();
    SettingsStore store;
    FileDialogFolders folders;
    // The store starts empty, so Load leaves every slot at its defaultSlotFolder value.
    exchangeFileDialogFolders(store, Direction::Load, folders);
    const char* defaults[] = { "", "", "", "", "", "", "Pen", "Pen", "Light", "Texture", "Texture" };
    for (int slot = 0; slot < kFileDialogSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(folders[size_t(slot)], defaults[slot]);
        // An empty default resolves to the data folder itself, and a named default resolves to its
        // sub-folder.
        EXPECT_EQ(resolveSlotFolder(folders, slot), *defaults[slot] ? program / defaults[slot] : program);
    }

    EXPECT_EQ(storedSlotFolder(program / "Pen" / "mine"), "Pen/mine");
    // The form with a trailing separator must store the same as the plain one.
    EXPECT_EQ(storedSlotFolder(program / "Pen" / "mine" / ""), "Pen/mine");
    EXPECT_EQ(storedSlotFolder(program), "");
    EXPECT_EQ(storedSlotFolder(program / ""), "");
    // A folder outside the data folder is kept absolute.
    EXPECT_EQ(storedSlotFolder("/srv/pictures"), "/srv/pictures");

    folders[kSlotPenList] = storedSlotFolder(program / "Pen" / "mine");
    folders[kSlotDocument] = storedSlotFolder("/srv/pictures");
    exchangeFileDialogFolders(store, Direction::Save, folders);
    EXPECT_EQ(store.getText("FileDialogInitialPath", "Path6", ""), "Pen/mine");
    EXPECT_EQ(store.getText("FileDialogInitialPath", "Path0", ""), "/srv/pictures");
    // All eleven keys are written, not only the two slots changed above.
    EXPECT_EQ(store.valueNames("FileDialogInitialPath").size(), 11u);

    // The program folder moves: the stored relative folder follows it.
    ::setenv("XDG_DATA_HOME", (env.root() / "moved").c_str(), 1);
    // A fresh array is loaded, so the values can only come from the store.
    FileDialogFolders back;
    exchangeFileDialogFolders(store, Direction::Load, back);
    // The relative "Pen/mine" now resolves under the new XDG_DATA_HOME, whose data folder ends in
    // "pnix".
    EXPECT_EQ(resolveSlotFolder(back, kSlotPenList), env.root() / "moved" / "pnix" / "Pen" / "mine");
    EXPECT_EQ(resolveSlotFolder(back, kSlotDocument), fs::path("/srv/pictures"));
    // Slot 11 is one past the last slot.
    EXPECT_EQ(resolveSlotFolder(back, 11), userDataFolder())
        << "an unknown slot starts in the program folder";
}

} // namespace
} // namespace pnix
