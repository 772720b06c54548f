/*
 * Routes command ids to handler objects and gives the ids names. CommandRouter keeps an ordered
 * list of handler pointers. Both execute and state ask handlerFor, which returns the first
 * non-null handler whose handlesCommand accepts the id, so an earlier handler hides every later
 * one for that id. execute runs a command only when that same handler reports it enabled. state
 * falls back to a default CommandState when no handler claims the id.
 */
#pragma once
// Command routing of the main window: a command id goes to the first handler that knows it, in
// the order canvas view, document, frame, application; the same handler tells whether the
// command is enabled and checked.
#include <vector>

namespace pnix {

// These defaults are what CommandRouter::state returns for an id that no handler claims, so such a
// command shows disabled and unchecked.
struct CommandState {
    bool enabled = false;
    bool checked = false;
};

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    // Returning true claims the id for routing even while the command is disabled. The router then
    // asks no later handler, so a handler must not accept ids it cannot serve.
    virtual bool handlesCommand(int id) const = 0;
    // Through CommandRouter, this is called only after commandState(id).enabled was true for the
    // same id.
    virtual void executeCommand(int id) = 0;
    virtual CommandState commandState(int id) const = 0;
};

class CommandRouter {
public:
    // Handlers in routing order; they stay owned by the caller.
    void setHandlers(std::vector<CommandHandler*> handlers) { m_handlers = std::move(handlers); }
    // Returns false without running anything when no handler claims the id or the claiming handler
    // reports it disabled. Returns true once executeCommand has returned.
    bool execute(int id) const;
    CommandState state(int id) const;

private:
    // Linear scan in list order; null entries are skipped and the first match wins.
    CommandHandler* handlerFor(int id) const;
    // Not owned: each pointer must stay valid while execute or state can be called, and
    // setHandlers replaces the whole list at once.
    std::vector<CommandHandler*> m_handlers;
};

// Command ids by name; the command table (command_table.h) gives each its label, shortcuts and
// enabling rule.
namespace cmd {
// The ids are not in numeric order and come from several ranges. A new id must differ from every
// id in the command table, whose test fails on a repeat.
inline constexpr int FileNew = 57600;
inline constexpr int FileOpen = 57601;
inline constexpr int FileClose = 57602;
inline constexpr int FileSave = 57603;
inline constexpr int FileSaveAs = 57604;
inline constexpr int FileRevert = 32809;
inline constexpr int Settings = 32784;
inline constexpr int RecentFileFirst = 57616;
inline constexpr int AppExit = 57665;
// 57643 is also a string-table id. Its text is the menu entry with its accelerator after a tab.
inline constexpr int EditUndo = 57643;
inline constexpr int EditRedo = 57644;
inline constexpr int ViewStandardBar = 59392;
inline constexpr int ViewToolBar = 206;
inline constexpr int ViewWindowBar = 208;
inline constexpr int ViewLightBar = 235;
inline constexpr int ViewStatusBar = 59393;
// 32923 is also a string-table id. Its text is a status prompt and a tool tip, separated by a
// newline.
inline constexpr int HideWindows = 32923;
inline constexpr int PreviousTool = 32952;
inline constexpr int ViewZoomIn = 32960;
inline constexpr int ViewZoomOut = 32961;
inline constexpr int ViewZoomActual = 32962;
inline constexpr int ViewZoomFit = 32963;
inline constexpr int HelpManual = 57666;
inline constexpr int HelpAbout = 57664;
// Only the two ends of this range are named; no other constant here falls between 32936 and 32945.
inline constexpr int LightDirectionFirst = 32936;
inline constexpr int LightDirectionLast = 32945;
inline constexpr int PathGroup = 32773;
inline constexpr int PathUngroup = 32774;
inline constexpr int PathSelectAll = 32775;
inline constexpr int PathDeselect = 32779;
inline constexpr int PathOpen = 32780;
inline constexpr int PathClose = 32782;
inline constexpr int EffectWindow = 32818;
inline constexpr int DetailWindow = 32819;
inline constexpr int PenSelectWindow = 32820;
inline constexpr int PenEditWindow = 32821;
inline constexpr int AllColoursWindow = 32822;
inline constexpr int MixColoursWindow = 32823;
inline constexpr int ColourAdjustWindow = 32950;
inline constexpr int PaletteWindow = 32951;
inline constexpr int ShadingWindow = 32824;
inline constexpr int InformationWindow = 32851;
inline constexpr int TextureWindow = 32914;
inline constexpr int ImportImage = 32874;
inline constexpr int ImportHeight = 32855;
inline constexpr int ImportSelection = 32892;
inline constexpr int ImportPath = 32804;
inline constexpr int ExportShaded = 32794;
inline constexpr int ExportSeamless = 32894;
inline constexpr int ExportColour = 32792;
inline constexpr int ExportHeight = 32857;
inline constexpr int ExportSelection = 32891;
inline constexpr int ExportPath = 32803;
inline constexpr int ExportNormalMap = 32970;
inline constexpr int ExportHeight16 = 32971;
inline constexpr int EditCut = 57635;
inline constexpr int EditCopy = 57634;
inline constexpr int EditPaste = 57637;
inline constexpr int CopyShaded = 32806;
inline constexpr int CopyHeight = 32853;
inline constexpr int PasteHeight = 32854;
inline constexpr int PasteIntoSelection = 32813;
inline constexpr int PathCut = 32776;
inline constexpr int PathCopy = 32777;
inline constexpr int PathPaste = 32778;
inline constexpr int ClearHistory = 32886;
inline constexpr int ClearClipboard = 32887;
inline constexpr int ImageResize = 32873;
inline constexpr int ImageCrop = 32872;
inline constexpr int ImageFlipHorizontal = 32878;
inline constexpr int ImageFlipVertical = 32879;
inline constexpr int ImageRotate180 = 32877;
inline constexpr int ImageShiftHalfAcross = 32880;
inline constexpr int ImageShiftHalfDown = 32881;
inline constexpr int ImageRemoveBackground = 32948;
inline constexpr int FloatFlipHorizontal = 32898;
inline constexpr int FloatFlipVertical = 32899;
inline constexpr int FloatRotate180 = 32900;
inline constexpr int FloatRemoveBackground = 32949;
inline constexpr int FloatSettings = 32810;
inline constexpr int FloatMerge = 32893;
inline constexpr int SelectAll = 57642;
inline constexpr int SelectInvert = 32772;
inline constexpr int SelectInvertBounds = 32815;
inline constexpr int SelectNone = 57632;
inline constexpr int SelectFromHeight = 32863;
inline constexpr int SelectFromOpacity = 32864;
inline constexpr int SelectionBorderFull = 32811;
inline constexpr int SelectionBorderFaint = 32812;
inline constexpr int AddOpacityChannel = 32889;
} // namespace cmd

} // namespace pnix
