#pragma once
// The main window: the full or reduced menu, four toolbars, the status bar with its progress bar
// and position pane, and the title. Commands are routed through a CommandRouter.
#include "resources/commands.h"

#include <QMainWindow>
#include <map>

class QAction;
class QLabel;
class QProgressBar;
class QToolBar;

namespace pnix {

class SettingsStore;
enum class Direction;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);

    CommandRouter& router() { return m_router; }
    // The menu for a document with an image (full) or without one (reduced).
    void setFullMenu(bool full);
    bool hasFullMenu() const { return m_fullMenu; }
    // "<document title>[ (更新)] - PNix", or "PNix" without a document title.
    void setDocumentTitle(const QString& title, bool modified);
    // Refreshes every action's enabled and checked state from the router.
    void updateCommandStates();
    QAction* action(int id) const;
    // The position pane ("%4d,%4d"); an empty text clears it.
    void setPositionText(const QString& text);
    // The zoom pane ("200%").
    void setZoomText(const QString& text);
    QString zoomText() const;
    QProgressBar* progressBar() const { return m_progress; }
    // The recent-file list under the 最新のﾌｧｲﾙ item (at most 8).
    void setRecentFiles(const QStringList& files);
    // Loads or saves the window's placement in section "MainFrame" and the toolbar state.
    void exchangePlacement(SettingsStore& store, Direction direction);
    void exchangeBarState(SettingsStore& store, Direction direction);

    // Runs a command through the router (not while a modal dialog is open).
    void runCommand(int id);
    // The command an accelerator key runs, or 0.
    int acceleratorCommand(const QKeySequence& key) const;

    // Long work: the progress bar's range 0..upper and position.
    void setProgress(int position, int upper);
    // A filter's progress request: 0 resets the bar and the message pane, 3 and 8 set the
    // position (of 100), 14 shows `text`. Answers 1 when Escape was pressed since the last poll.
    int progressRequest(int request, int value, const QString& text = {});
    // Escape presses are noted as they arrive; a poll answers whether one came since the last.
    void noteEscape() { m_escapePressed = true; }
    bool pollEscape();

signals:
    void recentFileChosen(const QString& path);
    void closeRequested(bool* accept);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createToolBars();
    void createStatusBar();
    void buildMenu();
    QAction* makeAction(int id);

    CommandRouter m_router;
    std::map<int, QAction*> m_actions;
    std::vector<QToolBar*> m_bars;
    QStringList m_recentFiles;
    bool m_fullMenu = false;
    QProgressBar* m_progress = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_zoom = nullptr;
    bool m_escapePressed = false;
};

} // namespace pnix
