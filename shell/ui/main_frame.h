#pragma once
// The main window: title from the document, the status bar with its ready text. Menus, toolbars
// and the canvas join it later.
#include <QMainWindow>

namespace pnix {

class SettingsStore;
enum class Direction;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);

    // "<document title> - PNix".
    void setDocumentTitle(const QString& title);
    // Loads or saves the window's placement in section "MainFrame": Maximized and the normal
    // rectangle Left, Right, Top, Bottom (defaults: the rectangle the window has now).
    void exchangePlacement(SettingsStore& store, Direction direction);
};

}  // namespace pnix
