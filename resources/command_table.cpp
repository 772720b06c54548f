/*
 * Holds the command table in menu order, one row per command with its id, key name, menu text,
 * shortcut text and enabling rule, and answers questions about it. commandTable hands out every
 * row, findCommand looks one up by id, ruleEnables turns a rule and the current CommandFacts into
 * enabled, disabled or no answer, and isLaterCommand joins the lookup to one rule. Shortcut text
 * holds one sequence or two joined by ';'. The last row has empty menu text.
 */
#include "resources/command_table.h"

#include "resources/commands.h"

#include <algorithm>

namespace pnix {
namespace {

using W = EnabledWhen;

// In menu order; the last one has no menu item.
constexpr CommandRow kCommands[] = {
    { cmd::EffectWindow, "EffectWindow", "効果ｳｲﾝﾄﾞｳ(&Q)", "", W::Always },
    { cmd::DetailWindow, "DetailWindow", "詳細ｳｲﾝﾄﾞｳ(&O)", "", W::Always },
    { cmd::PenSelectWindow, "PenSelectWindow", "筆の選択ｳｲﾝﾄﾞｳ(&D)", "", W::Always },
    { cmd::PenEditWindow, "PenEditWindow", "筆の編集ｳｲﾝﾄﾞｳ(&P)", "", W::Always },
    { cmd::AllColoursWindow, "AllColoursWindow", "全色ｳｲﾝﾄﾞｳ(&C)", "", W::Always },
    { cmd::MixColoursWindow, "MixColoursWindow", "中間色ｳｲﾝﾄﾞｳ(&M)", "", W::Always },
    { cmd::ColourAdjustWindow, "ColourAdjustWindow", "色調整ｳｲﾝﾄﾞｳ(&E)", "", W::Always },
    { cmd::PaletteWindow, "PaletteWindow", "パレット(&A)", "", W::Always },
    { cmd::ShadingWindow, "ShadingWindow", "陰影付けの設定ｳｲﾝﾄﾞｳ(&G)", "", W::Always },
    { cmd::InformationWindow, "InformationWindow", "情報ｳｲﾝﾄﾞｳ(&J)", "", W::Always },
    { cmd::TextureWindow, "TextureWindow", "模様の選択ｳｲﾝﾄﾞｳ(&X)", "", W::Always },
    { cmd::FileNew, "FileNew", "新規作成(&N)", "Ctrl+N", W::Always },
    { cmd::FileOpen, "FileOpen", "開く(&O)...", "Ctrl+O", W::Always },
    { cmd::FileClose, "FileClose", "閉じる(&C)", "", W::HasImage },
    { cmd::FileSave, "FileSave", "上書き保存(&S)", "Ctrl+S", W::HasImage },
    { cmd::FileSaveAs, "FileSaveAs", "名前を付けて保存(&A)...", "", W::HasImage },
    { cmd::FileRevert, "FileRevert", "復帰(&V)", "", W::Handler },
    { cmd::ImportImage, "ImportImage", "画像(&I)...", "", W::Handler },
    { cmd::ImportHeight, "ImportHeight", "高さチャンネル(&B)...", "", W::Handler },
    { cmd::ImportSelection, "ImportSelection", "選択範囲(&S)...", "", W::HasImage },
    { cmd::ImportPath, "ImportPath", "パス(&P)...", "", W::Handler },
    { cmd::ExportShaded, "ExportShaded", "陰影付き画像(&G)...", "", W::HasImage },
    { cmd::ExportSeamless, "ExportSeamless", "陰影付き画像（継ぎ目なし）(&T)...", "", W::HasImage },
    { cmd::ExportColour, "ExportColour", "色チャンネル(&C)...", "", W::HasImage },
    { cmd::ExportHeight, "ExportHeight", "高さチャンネル(&B)...", "", W::HasImage },
    // For game engines and 3D programs.
    { cmd::ExportNormalMap, "ExportNormalMap", "法線マップ(&N)...", "", W::HasImage },
    { cmd::ExportHeight16, "ExportHeight16", "高さ (16ビット)(&H)...", "", W::HasImage },
    { cmd::ExportSelection, "ExportSelection", "選択範囲(&S)...", "", W::Handler },
    { cmd::ExportPath, "ExportPath", "パス(&P)...", "", W::Handler },
    { cmd::Settings, "Settings", "設定(&I)...", "", W::Always },
    { cmd::RecentFileFirst, "RecentFileFirst", "最新のﾌｧｲﾙ", "", W::Handler },
    { cmd::AppExit, "AppExit", "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", "", W::Always },
    { cmd::EditUndo, "EditUndo", "元に戻す(&U)", "Ctrl+Z;Alt+Backspace", W::CanUndo },
    { cmd::EditRedo, "EditRedo", "やり直し(&Y)", "Ctrl+Y", W::CanRedo },
    { cmd::EditCut, "EditCut", "切り取り(&T)", "Ctrl+X;Shift+Del", W::Handler },
    { cmd::EditCopy, "EditCopy", "複製(&C)", "Ctrl+C;Ctrl+Ins", W::Handler },
    { cmd::EditPaste, "EditPaste", "貼り付け(&P)", "Ctrl+V;Shift+Ins", W::Handler },
    { cmd::CopyShaded, "CopyShaded", "陰影画像を複製(&G)", "", W::Handler },
    { cmd::CopyHeight, "CopyHeight", "高さﾁｬﾝﾈﾙを複製(&B)", "", W::Handler },
    { cmd::PasteHeight, "PasteHeight", "高さﾁｬﾝﾈﾙに貼り付け(&L)", "", W::Handler },
    { cmd::PasteIntoSelection, "PasteIntoSelection", "選択範囲に貼り付け(&S)", "", W::Handler },
    { cmd::PathCut, "PathCut", "パスを切り取り(&T)", "", W::Handler },
    { cmd::PathCopy, "PathCopy", "パスを複製(&Y)", "", W::Handler },
    { cmd::PathPaste, "PathPaste", "パスを貼り付け(&P)", "", W::Handler },
    { cmd::ClearHistory, "ClearHistory", "履歴(&H)", "", W::Handler },
    { cmd::ClearClipboard, "ClearClipboard", "クリップボード(&C)", "", W::Handler },
    { cmd::ImageResize, "ImageResize", "大きさの変更(&S)...", "", W::Handler },
    { cmd::ImageCrop, "ImageCrop", "切り抜き(&P)", "", W::Handler },
    { cmd::ImageFlipHorizontal, "ImageFlipHorizontal", "左右反転(&H)", "", W::Handler },
    { cmd::ImageFlipVertical, "ImageFlipVertical", "上下反転(&V)", "", W::Handler },
    { cmd::ImageRotate180, "ImageRotate180", "180°回転(&Z)", "", W::Handler },
    { cmd::ImageShiftHalfAcross, "ImageShiftHalfAcross", "横半ずらし(&R)", "", W::Handler },
    { cmd::ImageShiftHalfDown, "ImageShiftHalfDown", "縦半ずらし(&C)", "", W::Handler },
    { cmd::ImageRemoveBackground, "ImageRemoveBackground", "背景削除(&B)", "", W::Handler },
    { cmd::FloatFlipHorizontal, "FloatFlipHorizontal", "左右反転(&H)", "", W::Handler },
    { cmd::FloatFlipVertical, "FloatFlipVertical", "上下反転(&V)", "", W::Handler },
    { cmd::FloatRotate180, "FloatRotate180", "180°回転(&Z)", "", W::Handler },
    { cmd::FloatRemoveBackground, "FloatRemoveBackground", "背景削除(&B)", "", W::Handler },
    // No menu entry in the original, yet a pasted bitmap needs it before background removal.
    { cmd::AddOpacityChannel, "AddOpacityChannel", "画像に透明度チャンネルを加える", "", W::Handler },
    { cmd::FloatSettings, "FloatSettings", "浮き画像の設定(&I)...", "", W::Handler },
    { cmd::FloatMerge, "FloatMerge", "浮き画像を合成(&M)", "", W::Handler },
    { cmd::SelectAll, "SelectAll", "全て選択(&A)", "", W::Always },
    { cmd::SelectInvert, "SelectInvert", "反転(&R)", "", W::Handler },
    { cmd::SelectInvertBounds, "SelectInvertBounds", "選択を囲む四角で反転(&Y)", "", W::Handler },
    { cmd::SelectNone, "SelectNone", "解除(&N)", "", W::Handler },
    { cmd::SelectFromHeight, "SelectFromHeight", "高さを選択にする(&B)", "", W::Always },
    { cmd::SelectFromOpacity, "SelectFromOpacity", "透明度を選択にする(&T)", "", W::Always },
    { cmd::PathOpen, "PathOpen", "開く(&O)", "", W::Handler },
    { cmd::PathClose, "PathClose", "閉じる(&C)", "", W::Handler },
    { cmd::PathGroup, "PathGroup", "まとめる(&G)", "", W::Handler },
    { cmd::PathUngroup, "PathUngroup", "ばらす(&U)", "", W::Handler },
    { cmd::PathSelectAll, "PathSelectAll", "全て選択(&A)", "", W::Handler },
    { cmd::PathDeselect, "PathDeselect", "選択解除(&N)", "", W::Handler },
    { cmd::ViewStandardBar, "ViewStandardBar", "標準ﾂｰﾙ ﾊﾞｰ(&T)", "", W::Always },
    { cmd::ViewToolBar, "ViewToolBar", "効果ﾂｰﾙﾊﾞｰ(&K)", "", W::Always },
    { cmd::ViewWindowBar, "ViewWindowBar", "ｳｲﾝﾄﾞｳﾂｰﾙﾊﾞｰ(&W)", "", W::Always },
    { cmd::ViewLightBar, "ViewLightBar", "光源の方向ﾂｰﾙﾊﾞｰ(&V)", "", W::Always },
    { cmd::ViewStatusBar, "ViewStatusBar", "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", "", W::Always },
    { cmd::ViewZoomIn, "ViewZoomIn", "拡大(&I)", "+", W::Handler },
    { cmd::ViewZoomOut, "ViewZoomOut", "縮小(&O)", "-", W::Handler },
    { cmd::ViewZoomActual, "ViewZoomActual", "等倍(&1)", "1", W::HasImage },
    { cmd::ViewZoomFit, "ViewZoomFit", "ウィンドウに合わせる(&W)", "0", W::HasImage },
    { cmd::HideWindows, "HideWindows", "ウインドウを隠す(&H)", "Ctrl+A", W::Always },
    { cmd::SelectionBorderFull, "SelectionBorderFull", "完全な選択の境界(&Z)", "", W::Always },
    { cmd::SelectionBorderFaint, "SelectionBorderFaint", "薄い選択の境界(&U)", "", W::Always },
    { cmd::HelpManual, "HelpManual", "説明書(&H)", "", W::Always },
    { cmd::HelpAbout, "HelpAbout", "ﾊﾞｰｼﾞｮﾝ情報(PNix) (&A)...", "", W::Always },
    { cmd::PreviousTool, "PreviousTool", "", "Ctrl+D", W::Always },
};

} // namespace

// The span covers the whole static array, so it stays valid for the life of the program and keeps
// the table's order.
std::span<const CommandRow> commandTable()
{
    return kCommands;
}

const CommandRow* findCommand(int id)
{
    // A linear search from the first row: with a repeated id the first match wins, and an id not
    // in the table reaches the end.
    const CommandRow* row = std::find_if(
        std::begin(kCommands), std::end(kCommands), [id](const CommandRow& r) { return r.id == id; });
    // The end pointer is past the last row, never a row itself, so it becomes nullptr.
    return row == std::end(kCommands) ? nullptr : row;
}

// The result depends only on the rule and the facts it reads, with no side effects. Every rule
// that reads facts needs hasImage first.
std::optional<bool> ruleEnables(EnabledWhen rule, const CommandFacts& facts)
{
    switch (rule) {
    case EnabledWhen::Always:
        // Always ignores the facts, so rows such as FileNew and HelpAbout stay enabled with no
        // image open.
        return true;
    case EnabledWhen::HasImage:
        // Rows such as FileSave and ViewZoomFit follow this one fact.
        return facts.hasImage;
    case EnabledWhen::CanUndo:
        // hasImage false with canUndo true gives false for EditUndo. Only with hasImage true as
        // well does it give true.
        return facts.hasImage && facts.canUndo;
    case EnabledWhen::CanRedo:
        // The same as CanUndo, with canRedo: EditRedo needs both an image and something to redo.
        return facts.hasImage && facts.canRedo;
    case EnabledWhen::HasFile:
        // Both facts are needed; a file without an image gives false.
        return facts.hasImage && facts.hasFile;
    case EnabledWhen::Handler:
        // An empty optional, which a caller must not read as false. Every W::Handler row, such as
        // EditCut, gets it.
        return std::nullopt;
    case EnabledWhen::Later:
        // Later disables whatever the facts say.
        return false;
    }
    // Reached only for a value outside the named enumerators, such as one made by a cast. It then
    // gives no answer.
    return std::nullopt;
}

bool isLaterCommand(int id)
{
    // An unknown id gives a null row, and the check below returns false before the rule is read.
    const CommandRow* row = findCommand(id);
    // A known id counts only by its row's rule: FileNew, with Always, gives false.
    return row && row->enabledWhen == EnabledWhen::Later;
}

} // namespace pnix
