#pragma once
// The tool windows: floating frames (CPageFrameWnd) that hold pages as tabs along their top edge,
// and PageWindows, which keeps the frames in line with the arrangement model (PageManager),
// creates the page windows, runs the 表示 commands and hides everything while the program is
// inactive (HidePageMode).
#include "resources/commands.h"
#include "shell/page_arrangement.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>

namespace pnix {

class PageWindows;
class SettingsStore;

class CPageFrameWnd : public QWidget {
    Q_OBJECT
public:
    CPageFrameWnd(PageWindows* windows, int frameId, QWidget* owner);
    int frameId() const { return m_frameId; }

    // Lays the selected page under the strip and fits the frame to it.
    void fitToPage();
    // The tab font: the default GUI font at a character height of 10 pixels.
    static QFont tabFont();

    enum class DragState { Idle, Pressed, Dragging };
    DragState dragState() const { return m_state; }
    int pressedTab() const { return m_pressedTab; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const PageFrame* model() const;
    void layoutPage();

    PageWindows* m_windows;
    int m_frameId;
    DragState m_state = DragState::Idle;
    int m_pressedTab = -1;
    QPoint m_grabOffset; // frame top-left minus pointer at the press
    bool m_fitting = false;
};

class PageWindows : public QObject, public CommandHandler {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*(QWidget* parent)>;

    // `store` keeps the arrangement; it must outlive the windows.
    explicit PageWindows(SettingsStore* store, QObject* parent = nullptr);
    ~PageWindows() override;

    PageManager& model() { return m_model; }
    const PageManager& model() const { return m_model; }

    // Who makes the content window of a page. Pages without one show an empty page.
    void setPageFactory(int page, PageFactory factory);
    // What the strip's menu button opens for a page (at a screen point).
    void setMenuRequest(int page, std::function<void(const QPoint&)> request);
    // Work done when the application becomes idle (the brush editor's pending change).
    void addIdleWork(std::function<void()> work);

    // Measures the titles, loads the arrangement and creates the frames, owned by `owner`.
    void createFrames(QWidget* owner);
    // Writes every frame's section and the arrangement, then closes the frames.
    void saveAndDestroy();
    void runIdleWork();

    QWidget* pageWidget(int page) const;
    CPageFrameWnd* frameWindow(int frameId) const;
    CPageFrameWnd* frameWindowOfPage(int page) const;
    std::vector<CPageFrameWnd*> frameWindows() const;

    // The frame's tab was dropped at a screen point: onto a frame (the same: selects it; another:
    // moves the page there) or onto empty screen (a new frame, or the lone page's frame moved).
    void dropTab(CPageFrameWnd* from, int page, const QPoint& globalPoint, const QPoint& grabOffset);
    void selectTab(CPageFrameWnd* frame, int position);
    void menuRequest(int page, const QPoint& globalPoint);
    void frameMoved(CPageFrameWnd* frame);

    // HidePageMode: while on, the tool windows hide when the application is deactivated.
    void setHidePageMode(bool on)
    {
        m_hidePageMode = [on] { return on; };
    }
    // The preference read at every activation change, so that a change in the settings counts.
    void setHidePageMode(std::function<bool()> query) { m_hidePageMode = std::move(query); }
    void applicationActivated(bool active);
    // Repaints every page (the slider colours changed).
    void redrawAll();

    // CommandHandler: the eleven page commands and "ウインドウを隠す".
    bool handlesCommand(int id) const override;
    void executeCommand(int id) override;
    CommandState commandState(int id) const override;

signals:
    void arrangementChanged();

private:
    QWidget* ensurePageWidget(int page, QWidget* parent);
    void sync();
    void syncFrame(const PageFrame& frame);
    // Lays out the frames of m_column down the right of the main window's screen.
    void placeColumn();

    SettingsStore* m_store;
    PageManager m_model;
    QPointer<QWidget> m_owner;
    std::array<PageFactory, kPageCount> m_factories {};
    std::array<std::function<void(const QPoint&)>, kPageCount> m_menus {};
    std::array<QPointer<QWidget>, kPageCount> m_pages {};
    std::map<int, QPointer<CPageFrameWnd>> m_frames;
    std::vector<std::function<void()>> m_idle;
    std::function<bool()> m_hidePageMode;
    bool m_inactiveHidden = false;
    bool m_syncing = false;
    // Frames that had no stored place, in column order, and where each was put: a frame whose
    // page grows pushes the ones below it down, until the user moves it out of the column.
    std::vector<int> m_column;
    std::map<int, QRect> m_columnPlaces;
    bool m_placing = false;
};

} // namespace pnix
