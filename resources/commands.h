#pragma once
// Command routing of the main window: a command id goes to the first handler that knows it, in
// the order canvas view, document, frame, application; the same handler tells whether the
// command is enabled and checked.
#include <vector>

namespace pnix {

struct CommandState {
    bool enabled = false;
    bool checked = false;
};

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual bool handlesCommand(int id) const = 0;
    virtual void executeCommand(int id) = 0;
    virtual CommandState commandState(int id) const = 0;
};

class CommandRouter {
public:
    // Handlers in routing order; they stay owned by the caller.
    void setHandlers(std::vector<CommandHandler*> handlers) { m_handlers = std::move(handlers); }
    bool execute(int id) const;
    CommandState state(int id) const;

private:
    CommandHandler* handlerFor(int id) const;
    std::vector<CommandHandler*> m_handlers;
};

// Command ids the frame, application and canvas refer to by name.
namespace cmd {
inline constexpr int FileNew = 57600;
inline constexpr int FileOpen = 57601;
inline constexpr int FileClose = 57602;
inline constexpr int FileSave = 57603;
inline constexpr int FileSaveAs = 57604;
inline constexpr int FileRevert = 32809;
inline constexpr int Settings = 32784;
inline constexpr int RecentFileFirst = 57616;
inline constexpr int AppExit = 57665;
inline constexpr int EditUndo = 57643;
inline constexpr int EditRedo = 57644;
inline constexpr int ViewStandardBar = 59392;
inline constexpr int ViewToolBar = 206;
inline constexpr int ViewWindowBar = 208;
inline constexpr int ViewLightBar = 235;
inline constexpr int ViewStatusBar = 59393;
inline constexpr int HideWindows = 32923;
inline constexpr int PreviousTool = 32952;
inline constexpr int ViewZoomIn = 32960;
inline constexpr int ViewZoomOut = 32961;
inline constexpr int ViewZoomActual = 32962;
inline constexpr int ViewZoomFit = 32963;
inline constexpr int HelpManual = 57666;
inline constexpr int HelpAbout = 57664;
inline constexpr int LightDirectionFirst = 32936;
inline constexpr int LightDirectionLast = 32945;
inline constexpr int PathGroup = 32773;
inline constexpr int PathUngroup = 32774;
inline constexpr int PathSelectAll = 32775;
inline constexpr int PathDeselect = 32779;
inline constexpr int PathOpen = 32780;
inline constexpr int PathClose = 32782;
} // namespace cmd

} // namespace pnix
