/*
 * Holds the menu tables as constexpr arrays of MenuEntry, read top to bottom as one flat stream. A
 * Menu entry starts a top-level menu, Submenu and EndSubmenu bracket nested ones, and Separator
 * and Item entries fill them. kFull serves a document with an image, kReduced one without, and
 * kExtra lists commands reached only by accelerator. The span accessors expose the three tables,
 * and itemText and itemKeys look up an item's label and key string in the command table.
 */
#include "shell/ui/main_menu.h"

#include "resources/command_table.h"
#include "resources/commands.h"

namespace pnix {
namespace {

using K = MenuEntryKind;

constexpr MenuEntry kMenu(const char* text)
{
    return { K::Menu, 0, text };
}
constexpr MenuEntry kSub(const char* text)
{
    return { K::Submenu, 0, text };
}
// Only the kind of these entries matters; their id and text are left empty.
constexpr MenuEntry kEnd { K::EndSubmenu, 0, "" };
constexpr MenuEntry kSep { K::Separator, 0, "" };
// An item shows its command's label unless the menu gives another text. One action serves a
// command in every menu and bar, so the two menus of a command (the path clipboard items) share
// one text; the reduced menu, built alone, may differ.
constexpr MenuEntry kItem(int id, const char* text = "")
{
    return { K::Item, id, text };
}

// The eleven tool-window commands of the 表示 menu.
#define PNIX_WINDOW_ITEMS                                                                                    \
    kItem(cmd::EffectWindow), kItem(cmd::DetailWindow), kItem(cmd::PenSelectWindow),                         \
        kItem(cmd::PenEditWindow), kItem(cmd::AllColoursWindow), kItem(cmd::MixColoursWindow),               \
        kItem(cmd::ColourAdjustWindow), kItem(cmd::PaletteWindow), kItem(cmd::ShadingWindow),                \
        kItem(cmd::InformationWindow), kItem(cmd::TextureWindow)

// Each Submenu is closed by a kEnd. The RecentFileFirst item marks where buildMenu inserts the
// recent-file list, and its text appears only as the empty-list placeholder. The path clipboard
// items appear under both 編集 and パス, so one action sits in two menus.
constexpr MenuEntry kFull[] = {
    kMenu("ﾌｧｲﾙ(&F)"),
    kItem(cmd::FileNew),
    kItem(cmd::FileOpen),
    kItem(cmd::FileClose),
    kItem(cmd::FileSave),
    kItem(cmd::FileSaveAs),
    kSep,
    kItem(cmd::FileRevert),
    kSep,
    kSub("読み込み(&R)"),
    kItem(cmd::ImportImage),
    kItem(cmd::ImportHeight),
    kItem(cmd::ImportSelection),
    kItem(cmd::ImportPath),
    kEnd,
    kSub("書き出し(&W)"),
    kItem(cmd::ExportShaded),
    kItem(cmd::ExportSeamless),
    kItem(cmd::ExportColour),
    kItem(cmd::ExportHeight),
    kItem(cmd::ExportNormalMap),
    kItem(cmd::ExportHeight16),
    kItem(cmd::ExportSelection),
    kItem(cmd::ExportPath),
    kEnd,
    kSep,
    kItem(cmd::Settings),
    kSep,
    kItem(cmd::RecentFileFirst),
    kSep,
    kItem(cmd::AppExit),

    kMenu("編集(&E)"),
    kItem(cmd::EditUndo),
    kItem(cmd::EditRedo),
    kSep,
    kItem(cmd::EditCut),
    kItem(cmd::EditCopy),
    kItem(cmd::EditPaste),
    kSep,
    kItem(cmd::CopyShaded),
    kItem(cmd::CopyHeight),
    kItem(cmd::PasteHeight),
    kItem(cmd::PasteIntoSelection),
    kSep,
    kItem(cmd::PathCut),
    kItem(cmd::PathCopy),
    kItem(cmd::PathPaste),
    kSep,
    kSub("メモリーの削除(&M)"),
    kItem(cmd::ClearHistory),
    kItem(cmd::ClearClipboard),
    kEnd,

    kMenu("画像(&I)"),
    kItem(cmd::ImageResize),
    kItem(cmd::ImageCrop),
    kSub("反転(&E)"),
    kItem(cmd::ImageFlipHorizontal),
    kItem(cmd::ImageFlipVertical),
    kItem(cmd::ImageRotate180),
    kItem(cmd::ImageShiftHalfAcross),
    kItem(cmd::ImageShiftHalfDown),
    kEnd,
    kItem(cmd::ImageRemoveBackground),

    kMenu("浮き画像(&U)"),
    kSub("反転(&E)"),
    kItem(cmd::FloatFlipHorizontal),
    kItem(cmd::FloatFlipVertical),
    kItem(cmd::FloatRotate180),
    kEnd,
    kItem(cmd::FloatRemoveBackground),
    kItem(cmd::AddOpacityChannel),
    kItem(cmd::FloatSettings),
    kSep,
    kItem(cmd::FloatMerge),

    kMenu("選択範囲(&S)"),
    kItem(cmd::SelectAll),
    kItem(cmd::SelectInvert),
    kItem(cmd::SelectInvertBounds),
    kItem(cmd::SelectNone),
    kSep,
    kItem(cmd::SelectFromHeight),
    kItem(cmd::SelectFromOpacity),

    kMenu("パス(&P)"),
    kItem(cmd::PathOpen),
    kItem(cmd::PathClose),
    kSep,
    kItem(cmd::PathGroup),
    kItem(cmd::PathUngroup),
    kSep,
    kItem(cmd::PathSelectAll),
    kItem(cmd::PathDeselect),
    kSep,
    kItem(cmd::PathCut),
    kItem(cmd::PathCopy),
    kItem(cmd::PathPaste),

    kMenu("表示(&V)"),
    kItem(cmd::ViewStandardBar),
    kItem(cmd::ViewToolBar),
    kItem(cmd::ViewWindowBar),
    kItem(cmd::ViewLightBar),
    kItem(cmd::ViewStatusBar),
    kSep,
    kItem(cmd::ViewZoomIn),
    kItem(cmd::ViewZoomOut),
    kItem(cmd::ViewZoomActual),
    kItem(cmd::ViewZoomFit),
    kSep,
    kItem(cmd::HideWindows),
    kSep,
    PNIX_WINDOW_ITEMS,
    kSep,
    kItem(cmd::SelectionBorderFull),
    kItem(cmd::SelectionBorderFaint),

    kMenu("ﾍﾙﾌﾟ(&H)"),
    kItem(cmd::HelpManual),
    kItem(cmd::HelpAbout),
};

// The two items with their own text relabel the shared actions whenever this menu is built, since
// buildMenu sets each action's text.
constexpr MenuEntry kReduced[] = {
    kMenu("ﾌｧｲﾙ(&F)"),
    kItem(cmd::FileNew),
    kItem(cmd::FileOpen),
    kSep,
    kItem(cmd::Settings),
    kSep,
    kItem(cmd::RecentFileFirst),
    kSep,
    kItem(cmd::AppExit),

    kMenu("表示(&V)"),
    kItem(cmd::ViewStandardBar, "ﾂｰﾙ ﾊﾞｰ(&T)"),
    kItem(cmd::ViewToolBar),
    kItem(cmd::ViewWindowBar),
    kItem(cmd::ViewLightBar),
    kItem(cmd::ViewStatusBar),
    kSep,
    kItem(cmd::HideWindows),
    kSep,
    PNIX_WINDOW_ITEMS,

    kMenu("ﾍﾙﾌﾟ(&H)"),
    kItem(cmd::HelpManual, "説明書"),
    kItem(cmd::HelpAbout),
};

#undef PNIX_WINDOW_ITEMS

// Commands with accelerators but no menu entry; createActions still gives them actions, so their
// keys work.
constexpr MenuEntry kExtra[] = {
    kItem(cmd::PreviousTool),
};

} // namespace

std::span<const MenuEntry> fullMenu()
{
    return kFull;
}

std::span<const MenuEntry> reducedMenu()
{
    return kReduced;
}

std::span<const MenuEntry> extraAccelerators()
{
    return kExtra;
}

const char* itemText(const MenuEntry& entry)
{
    // An entry's own text wins, and a non-item entry returns its own text. An item without text
    // takes its command's label, and an unknown id gives an empty string, never null. Reading
    // *entry.text needs a non-null text, which every constructor here supplies.
    if (*entry.text || entry.kind != MenuEntryKind::Item)
        return entry.text;
    const CommandRow* row = findCommand(entry.id);
    return row ? row->label : "";
}

const char* itemKeys(const MenuEntry& entry)
{
    // A non-item entry or an unknown command gives an empty string, which createActions splits
    // into no shortcuts.
    const CommandRow* row = entry.kind == MenuEntryKind::Item ? findCommand(entry.id) : nullptr;
    return row ? row->keys : "";
}

} // namespace pnix
