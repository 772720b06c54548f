/*
 * Tests the file dialogs inside a scoped test environment that has real program folders and three
 * one-byte files: one under the program's Pen folder, one outside the program folder, and a
 * picture with an upper-case extension. Each test shows a dialog and then accepts or rejects it in
 * code. The settings store is then read back under FileDialogInitialPath, key Path plus the slot
 * number, to check what done() wrote.
 */
#include "platform/program_folders.h"
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "widgets/control_test_util.h"
#include "widgets/file_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace pnix {
namespace {

namespace fs = std::filesystem;

class FileDialogTest : public ::testing::Test {
protected:
    FileDialogTest()
    {
        // The program folders must exist so that the slots have their default folders, such as Pen
        // and Texture.
        EXPECT_TRUE(createProgramFolders());
        for (const fs::path& file : { penFile, outsideFile, pictureFile }) {
            fs::create_directories(file.parent_path());
            // One byte is enough for each file to exist for the dialog and for the exists check.
            std::ofstream(file) << "x";
        }
    }
    static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
    // Opens a brush list file through slot 6 and returns the path chosen.
    std::string choose(const fs::path& file)
    {
        // The empty initial path makes the dialog start in the slot's folder.
        CMyFileDialog dialog(true, str::kOpenPenFileTitle, str::kPenFileFilter, kSlotPenList, "", store);
        dialog.show();
        dialog.selectFile(q(file));
        // accept() runs done(Accepted), which takes the path and stores the slot folder.
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        return dialog.path();
    }
    std::string storedFolder(int slot)
    {
        // The fallback "?" marks a key that was never written, which is different from a stored
        // empty folder.
        return store.getText("FileDialogInitialPath", "Path" + std::to_string(slot), "?");
    }

    test::ScopedTestEnvironment env;
    fs::path program = userDataFolder();
    fs::path penFile = program / "Pen" / "mine" / "a.pen";
    fs::path outsideFile = env.root() / "elsewhere" / "b.pen";
    fs::path pictureFile = env.root() / "pictures" / "picture.TIF";
    SettingsStore store;
};

TEST_F(FileDialogTest, FolderPerKindStoredRelativeToTheProgramFolder)
{
    {
        CMyFileDialog first(true, str::kOpenPenFileTitle, str::kPenFileFilter, kSlotPenList, "", store);
        // Built in its own scope, so the dialog is gone before choose() opens the next one.
        EXPECT_EQ(first.directory().absolutePath(), q(program / "Pen"))
            << "a first dialog starts in its default";
        EXPECT_EQ(first.windowTitle(), QStringLiteral("筆設定ファイルを開く"));
        EXPECT_EQ(first.nameFilters(), QStringList { QStringLiteral("PNix筆設定ﾌｧｲﾙ (*.pen)") });
    }
    // The file inside the program folder is chosen first, so the stored value can be compared with
    // a relative folder.
    EXPECT_EQ(choose(penFile), penFile.string());
    EXPECT_EQ(storedFolder(kSlotPenList), "Pen/mine") << "inside the program folder: stored relative";
    EXPECT_EQ(storedFolder(kSlotDocument), "") << "every slot is written, the others as they were";
    EXPECT_EQ(storedFolder(kSlotLight), "Light");
    {
        CMyFileDialog next(true, str::kOpenPenFileTitle, str::kPenFileFilter, kSlotPenList, "", store);
        EXPECT_EQ(next.directory().absolutePath(), q(program / "Pen" / "mine"))
            << "the next one starts there";
        // A texture dialog reads the same store but its own slot.
        CMyFileDialog otherKind(
            true, str::kOpenTextureFileTitle, str::kTextureFileFilter, kSlotTextureList, "", store);
        EXPECT_EQ(otherKind.directory().absolutePath(), q(program / "Texture"))
            << "another kind keeps its own";
    }
    // Choosing the file outside the program folder replaces the relative folder stored for the pen
    // slot.
    EXPECT_EQ(choose(outsideFile), outsideFile.string());
    EXPECT_EQ(storedFolder(kSlotPenList), outsideFile.parent_path().string()) << "outside: stored as it is";
    {
        CMyFileDialog cancelled(true, str::kOpenPenFileTitle, str::kPenFileFilter, kSlotPenList, "", store);
        cancelled.show();
        cancelled.selectFile(q(penFile));
        // reject() goes through done() without Accepted, so no path is taken and nothing is
        // stored.
        cancelled.reject();
        EXPECT_EQ(cancelled.path(), "");
    }
    EXPECT_EQ(storedFolder(kSlotPenList), outsideFile.parent_path().string()) << "cancel changes nothing";
}

TEST_F(FileDialogTest, OpenDialogPicksTheFilterOfTheInitialName)
{
    CMyFileDialog dialog(
        true, str::kOpenPenFileTitle, str::kOpenImageFilter, kSlotDocument, pictureFile.string(), store);
    dialog.show();
    EXPECT_EQ(dialog.filterIndex(), 3) << "the TIFF entry, extension compared without case";
    // The suffix is the chosen entry's first extension, not the spelling in the initial name.
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("tif"));
    EXPECT_EQ(dialog.directory().absolutePath(), q(pictureFile.parent_path()))
        << "a path with a folder starts there";
    EXPECT_EQ(dialog.nameFieldText(), QStringLiteral("picture")) << "an open dialog offers the bare name";
    // The last entry matches any file and gives no suffix.
    EXPECT_EQ(dialog.nameFilters().back(), QStringLiteral("すべてのﾌｧｲﾙ (*)"));
}

TEST_F(FileDialogTest, SaveDialogFollowsTheChosenType)
{
    CMyFileDialog dialog(
        false, str::kSavePathTitle, str::kSaveDocumentFilter, kSlotDocument, "picture.tif", store);
    dialog.show();
    EXPECT_EQ(dialog.directory().absolutePath(), q(program)) << "a bare name starts in the slot's folder";
    EXPECT_EQ(dialog.filterIndex(), 1);
    EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("TIFFﾌｧｲﾙ (*.tif *.tiff)"));
    EXPECT_EQ(dialog.nameFieldText(), QStringLiteral("picture.tif"));

    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // Key_Up moves the type list to the previous entry and emits filterSelected, which runs
    // typeChosen.
    QTest::keyClick(types, Qt::Key_Up);
    EXPECT_EQ(dialog.filterIndex(), 0);
    EXPECT_EQ(dialog.nameFieldText(), QStringLiteral("picture.pnx"));
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("pnx"));

    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // A name typed without an extension gets the new entry's extension when the type changes.
    name->setText(QStringLiteral("drawing"));
    QTest::keyClick(types, Qt::Key_Down);
    EXPECT_EQ(dialog.nameFieldText(), QStringLiteral("drawing.tif")) << "a name without extension gets one";

    name->setText(QString());
    // Moving back to the first entry still updates the suffix while the name field is empty.
    QTest::keyClick(types, Qt::Key_Up);
    EXPECT_EQ(dialog.nameFieldText(), QString()) << "an empty name stays empty";
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("pnx"));
}

TEST_F(FileDialogTest, ChooseFolderReturnsTheFolder)
{
    CChooseFolder chooser(q(outsideFile.parent_path()), QStringLiteral("プラグインのあるフォルダの選択"));
    chooser.show();
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("プラグインのあるフォルダの選択"));
    EXPECT_EQ(chooser.directory().absolutePath(), q(outsideFile.parent_path()));
    // A folder different from the start folder is selected, so folder() must return the selection
    // and not directory().
    chooser.selectFile(q(pictureFile.parent_path()));
    chooser.accept();
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    // The selected path is returned with one slash appended.
    EXPECT_EQ(chooser.folder(), q(pictureFile.parent_path()) + QLatin1Char('/'));
}

} // namespace
} // namespace pnix
