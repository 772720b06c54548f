/*
 * Builds the main window from the command tables. Each menu item and accelerator becomes a single
 * QAction per command id, cached by makeAction, so the menus, the four toolbars and the keyboard
 * share one action and its enabled and checked state. Triggering an action calls runCommand, which
 * hands the id to the CommandRouter (or emits recentFileChosen for a recent-file id) and then
 * refreshes the actions from the router. The constructor creates actions and bars before
 * buildMenu, which reuses them; setFullMenu and setRecentFiles rebuild the menu bar. Long work
 * reports through progressRequest and polls for Escape under a temporary application-wide filter.
 */
#include "shell/ui/main_frame.h"

#include "platform/profile.h"
#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shell/page_arrangement.h"
#include "shell/recent_files.h"
#include "shell/ui/main_menu.h"
#include "widgets/ui_rect.h"
#include "widgets/ui_text.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <cmath>

namespace pnix {
namespace {

// One toolbar: barId is the command that shows and hides it and is also written into the bar's
// object name; radio puts its buttons in one exclusive action group.
struct BarRow {
    int barId;
    int titleId;
    std::vector<int> buttons; // 0 = separator
    bool radio;
};

// Row order is the order in which the bars are added to the top area; a 0 among the buttons adds a
// separator.
const BarRow kBars[] = {
    { cmd::ViewStandardBar, 61271,
        { cmd::FileNew, cmd::FileOpen, cmd::FileSave, cmd::ExportShaded, 0, cmd::EditCut, cmd::EditCopy,
            cmd::CopyShaded, cmd::EditPaste, 0, cmd::EditUndo, cmd::EditRedo, 0, cmd::HelpManual },
        false },
    { cmd::ViewToolBar, 61272, { 151, 153, 155, 166, 211, 1171, 158, 200, 1172, 156 }, true },
    { cmd::ViewWindowBar, 61273,
        { cmd::HideWindows, 0, cmd::EffectWindow, cmd::DetailWindow, cmd::PenSelectWindow, cmd::PenEditWindow,
            cmd::AllColoursWindow, cmd::MixColoursWindow, cmd::ColourAdjustWindow, cmd::PaletteWindow,
            cmd::ShadingWindow, cmd::InformationWindow, cmd::TextureWindow },
        false },
    { cmd::ViewLightBar, 61287, { 32936, 32945, 32943, 32939, 32937, 32941, 32944, 32938, 32940, 32942 },
        true },
};

// Recent-file command ids run from RecentFileFirst for this many entries; runCommand,
// updateCommandStates and setRecentFiles all use this bound.
constexpr int kMaxRecentFiles = RecentFileList::kMaxEntries;

// A 16 x 16 picture: a light-direction arrow, or the first character of the command's name.
QIcon glyphIcon(int id, const QString& name)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Light-direction commands get a sun drawn 5 pixels from the centre along their direction:
    // preset 3 has direction (0, 1), so the sun sits at (8, 13). Preset 9 has no offset, so its
    // sun is centred and drawn with radius 4.5 instead of 3; preset 0 also gets a centred mark.
    if (id >= cmd::LightDirectionFirst && id <= cmd::LightDirectionLast) {
        static const QPointF directions[] = { { 0.7, -0.7 }, { -1, 0 }, { -0.7, 0.7 }, { 0, 1 }, { 0.7, 0.7 },
            { 1, 0 }, { 0.7, -0.7 }, { 0, -1 }, { -0.7, -0.7 }, { 0, 0 } };
        const int preset = id - cmd::LightDirectionFirst;
        painter.setBrush(QColor(255, 220, 80));
        painter.setPen(QColor(120, 90, 0));
        const QPointF sun = QPointF(8, 8) + directions[preset] * 5;
        painter.drawEllipse(sun, preset == 9 ? 4.5 : 3.0, preset == 9 ? 4.5 : 3.0);
        if (preset == 0) {
            painter.setPen(QColor(60, 60, 60));
            painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("・"));
        }
        return QIcon(pixmap);
    }
    // Any other command shows the first character of the name it is given, which createToolBars
    // passes as the tooltip.
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 90));
    painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, name.left(1));
    return QIcon(pixmap);
}

// Only six commands map to style icons; any other id gets a null icon, which createToolBars takes
// as the cue to draw a glyph.
QIcon standardIcon(int id)
{
    QStyle* style = QApplication::style();
    switch (id) {
    case cmd::FileNew:
        return style->standardIcon(QStyle::SP_FileIcon);
    case cmd::FileOpen:
        return style->standardIcon(QStyle::SP_DialogOpenButton);
    case cmd::FileSave:
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    case cmd::EditUndo:
        return style->standardIcon(QStyle::SP_ArrowBack);
    case cmd::EditRedo:
        return style->standardIcon(QStyle::SP_ArrowForward);
    case cmd::HelpManual:
        return style->standardIcon(QStyle::SP_DialogHelpButton);
    default:
        return {};
    }
}

} // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent)
{
    createActions();
    createStatusBar();
    createToolBars();
    buildMenu();
    resize(1024, 768);
    setDocumentTitle({}, false);
}

QAction* CMainFrame::makeAction(int id)
{
    // The lookup makes repeated calls return the same action, so a command that appears in a menu,
    // a bar and the accelerator table keeps one shortcut, one check state and one enabled state.
    auto found = m_actions.find(id);
    if (found != m_actions.end())
        return found->second;
    auto* action = new QAction(this);
    action->setData(id);
    // The string table holds "status prompt\ntooltip" for commands, or just a name.
    QString text = uiText(id);
    // A text such as "Open a file\nOpen" gives the status tip "Open a file" and the tooltip
    // "Open"; a text without a newline is used for both.
    int newline = text.indexOf('\n');
    action->setStatusTip(newline >= 0 ? text.left(newline) : text);
    action->setToolTip(newline >= 0 ? text.mid(newline + 1) : text);
    action->setIconText(action->toolTip());
    // Shortcuts work from every window of the program, but never into a modal dialog.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
    m_actions[id] = action;
    // Adding the action to the window lets its shortcut fire even if no menu or bar shows it, as
    // with the extra accelerators.
    addAction(action);
    return action;
}

void CMainFrame::createActions()
{
    // All three tables are walked so every command has its action and keys from the start,
    // whichever menu is shown later; buildMenu only picks the actions up.
    for (auto menu : { fullMenu(), reducedMenu(), extraAccelerators() }) {
        for (const MenuEntry& entry : menu) {
            if (entry.kind != MenuEntryKind::Item)
                continue;
            QAction* action = makeAction(entry.id);
            // The outline toggles show whether their outline is shown.
            if (entry.id == cmd::SelectionBorderFull || entry.id == cmd::SelectionBorderFaint)
                action->setCheckable(true);
            // The key string holds portable-text sequences separated by ';', for example
            // "Ctrl+Z;Alt+Backspace" for two shortcuts; empty pieces are skipped, so an empty
            // string leaves the shortcuts unset.
            QList<QKeySequence> keys;
            for (const QString& key : QString::fromUtf8(itemKeys(entry)).split(';', Qt::SkipEmptyParts))
                keys << QKeySequence(key, QKeySequence::PortableText);
            if (!keys.isEmpty())
                action->setShortcuts(keys);
        }
    }
}

void CMainFrame::runCommand(int id)
{
    // This covers every path in (menu, toolbar button or shortcut); a command that arrives while a
    // modal dialog is open is dropped, not queued.
    if (QApplication::activeModalWidget())
        return;
    // RecentFileFirst + 2 picks index 2; an index beyond the current list emits nothing. This
    // branch returns before the state refresh.
    if (id >= cmd::RecentFileFirst && id < cmd::RecentFileFirst + kMaxRecentFiles) {
        int index = id - cmd::RecentFileFirst;
        if (index < m_recentFiles.size())
            emit recentFileChosen(m_recentFiles.at(index));
        return;
    }
    m_router.execute(id);
    // The refresh after every routed command makes toggles and disabled items show the command's
    // effect at once.
    updateCommandStates();
}

int CMainFrame::acceleratorCommand(const QKeySequence& key) const
{
    if (key.isEmpty())
        return 0;
    // Only the first key combination is looked up. The keypad modifier is dropped so a keypad key
    // matches the same shortcut as its main-keyboard twin. Because m_actions is ordered by id, the
    // lowest id wins when two actions share a shortcut.
    const QKeyCombination pressed = key[0];
    const QKeySequence plain(
        QKeyCombination(pressed.keyboardModifiers() & ~Qt::KeypadModifier, pressed.key()));
    for (const auto& [id, action] : m_actions)
        for (const QKeySequence& shortcut : action->shortcuts())
            if (shortcut == plain)
                return id;
    return 0;
}

void CMainFrame::setProgress(int position, int upper)
{
    // A negative upper bound becomes 0 and the position is clamped into the range: (150, 100)
    // shows 100, and (5, -1) gives range 0..0 at 0.
    m_progress->setRange(0, std::max(upper, 0));
    m_progress->setValue(std::clamp(position, 0, std::max(upper, 0)));
}

int CMainFrame::progressRequest(int request, int value, const QString& text)
{
    switch (request) {
    case 0:
        setProgress(0, 100);
        statusBar()->showMessage(uiText(str::kReady));
        break;
    case 3:
    case 8:
        setProgress(value, 100);
        break;
    case 14:
        statusBar()->showMessage(text);
        break;
    default:
        break;
    }
    // Every request, known or not, ends with an Escape poll, so whichever request comes after a
    // press answers 1.
    return pollEscape() ? 1 : 0;
}

namespace {

// While long work polls for Escape, input waiting in the queue is read but not acted on: the
// program is busy, and only an Escape press is noted.
class BusyInputFilter : public QObject {
public:
    // Keeps a reference to the flag it sets, so it must not outlive that flag; pollEscape keeps it
    // on the stack around a single processEvents call.
    explicit BusyInputFilter(bool& escape)
        : m_escape(escape)
    {
    }
    // Returning true swallows the event, so clicks and keys cannot re-enter busy code, and
    // ShortcutOverride is swallowed so no accelerator fires. Events that fall to the default, such
    // as paints and timers, still pass, so the window keeps repainting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                m_escape = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }

private:
    bool& m_escape;
};

} // namespace

bool CMainFrame::pollEscape()
{
    // The filter sits on the application object, so it sees input for every widget, and it is
    // removed before returning so normal input resumes.
    BusyInputFilter filter(m_escapePressed);
    QCoreApplication::instance()->installEventFilter(&filter);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    QCoreApplication::instance()->removeEventFilter(&filter);
    // The flag gathers presses noted through noteEscape and those seen during this processEvents;
    // clearing it after reading reports each press only once.
    const bool pressed = m_escapePressed;
    m_escapePressed = false;
    return pressed;
}

void CMainFrame::createToolBars()
{
    for (const BarRow& row : kBars) {
        auto* bar = new QToolBar(uiText(row.titleId), this);
        // The name "ToolBar<id>" is read back below with mid(7), the length of "ToolBar", and
        // saveState and restoreState tell the bars apart by this object name.
        bar->setObjectName(QStringLiteral("ToolBar%1").arg(row.barId));
        bar->setIconSize(QSize(16, 16));
        // The group is owned by the bar; an exclusive QActionGroup unchecks the other buttons when
        // one is checked.
        QActionGroup* group = row.radio ? new QActionGroup(bar) : nullptr;
        for (int id : row.buttons) {
            if (id == 0) {
                bar->addSeparator();
                continue;
            }
            QAction* action = makeAction(id);
            QIcon icon = standardIcon(id);
            action->setIcon(icon.isNull() ? glyphIcon(id, action->toolTip()) : icon);
            // Window-bar buttons are checkable without a group, so several can be on at once;
            // their checked state comes from the router in updateCommandStates.
            if (group || row.barId == cmd::ViewWindowBar)
                action->setCheckable(true);
            if (group)
                group->addAction(action);
            bar->addAction(action);
        }
        addToolBar(Qt::TopToolBarArea, bar);
        m_bars.push_back(bar);
    }
    // The 表示 menu's bar commands show and hide the bars.
    for (QToolBar* bar : m_bars) {
        const int barId = bar->objectName().mid(7).toInt();
        QAction* toggle = makeAction(barId);
        toggle->setCheckable(true);
        toggle->setChecked(true);
        // The link runs both ways: the toggle hides the bar, and a bar hidden another way, such as
        // by restoreState, unchecks the toggle. setChecked with an unchanged value emits no
        // toggled signal, so the pair settles.
        connect(toggle, &QAction::toggled, bar, &QToolBar::setVisible);
        connect(bar, &QToolBar::visibilityChanged, toggle, &QAction::setChecked);
    }
    QAction* statusToggle = makeAction(cmd::ViewStatusBar);
    statusToggle->setCheckable(true);
    statusToggle->setChecked(true);
    connect(statusToggle, &QAction::toggled, statusBar(), &QStatusBar::setVisible);
}

void CMainFrame::createStatusBar()
{
    // Permanent widgets sit to the right of the message area in the order they are added:
    // progress, position, zoom, then a scroll-lock label shown disabled.
    QStatusBar* bar = statusBar();
    bar->showMessage(uiText(str::kReady));
    m_progress = new QProgressBar(bar);
    m_progress->setFixedWidth(120);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    bar->addPermanentWidget(m_progress);
    m_position = new QLabel(bar);
    m_position->setMinimumWidth(70);
    bar->addPermanentWidget(m_position);
    m_zoom = new QLabel(bar);
    m_zoom->setMinimumWidth(50);
    m_zoom->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addPermanentWidget(m_zoom);
    auto* scrollLock = new QLabel(QStringLiteral("SCRL"), bar);
    scrollLock->setEnabled(false);
    bar->addPermanentWidget(scrollLock);
}

void CMainFrame::buildMenu()
{
    QMenuBar* bar = menuBar();
    // Clearing removes the old menus' entries from the bar; the actions themselves belong to the
    // window and survive for reuse.
    bar->clear();
    // stack.back() is the innermost open menu: a Menu entry resets the stack to one top-level
    // menu, Submenu pushes and EndSubmenu pops. A table must therefore open with a Menu entry and
    // close each Submenu, as both tables do.
    std::vector<QMenu*> stack;
    for (const MenuEntry& entry : m_fullMenu ? fullMenu() : reducedMenu()) {
        switch (entry.kind) {
        case MenuEntryKind::Menu:
            stack.assign(1, bar->addMenu(QString::fromUtf8(itemText(entry))));
            // Only top-level menus refresh the states when opened; their submenus can only be
            // reached through them.
            connect(stack.back(), &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
            break;
        case MenuEntryKind::Submenu:
            stack.push_back(stack.back()->addMenu(QString::fromUtf8(itemText(entry))));
            break;
        case MenuEntryKind::EndSubmenu:
            stack.pop_back();
            break;
        case MenuEntryKind::Separator:
            stack.back()->addSeparator();
            break;
        case MenuEntryKind::Item:
            // The recent-file entry expands in place. With no files it adds a disabled placeholder
            // carrying the entry's text; otherwise each file gets its own action labelled with a
            // mnemonic digit, so "/a/b/pic" shows as "&1 pic".
            if (entry.id == cmd::RecentFileFirst) {
                if (m_recentFiles.isEmpty()) {
                    QAction* placeholder = stack.back()->addAction(QString::fromUtf8(itemText(entry)));
                    placeholder->setEnabled(false);
                }
                for (int i = 0; i < m_recentFiles.size(); ++i) {
                    QAction* recent = makeAction(cmd::RecentFileFirst + i);
                    recent->setText(
                        QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(m_recentFiles.at(i)).fileName()));
                    // updateCommandStates skips recent-file ids, so their enabled state is set
                    // only here.
                    recent->setEnabled(true);
                    stack.back()->addAction(recent);
                }
                break;
            }
            QAction* action = makeAction(entry.id);
            // The text is set on every rebuild, and the action is shared, so the menu built last
            // decides its label.
            action->setText(QString::fromUtf8(itemText(entry)));
            stack.back()->addAction(action);
            break;
        }
    }
}

void CMainFrame::setFullMenu(bool full)
{
    // The empty-bar check makes the first call build the menu even when full equals the default
    // false.
    if (full == m_fullMenu && !menuBar()->actions().isEmpty())
        return;
    m_fullMenu = full;
    buildMenu();
}

void CMainFrame::setRecentFiles(const QStringList& files)
{
    // Truncated to the recent-file bound; mid returns the whole list when it is shorter.
    m_recentFiles = files.mid(0, kMaxRecentFiles);
    buildMenu();
}

void CMainFrame::setDocumentTitle(const QString& title, bool modified)
{
    if (title.isEmpty()) {
        setWindowTitle(QStringLiteral("PNix"));
        return;
    }
    // A modified document titled "pic" gets the modified suffix inserted before " - PNix".
    setWindowTitle(
        title + (modified ? uiText(str::kModifiedTitleSuffix) : QString()) + QStringLiteral(" - PNix"));
}

void CMainFrame::updateCommandStates()
{
    for (auto& [id, action] : m_actions) {
        // Recent-file actions and bar toggles do not follow the router, and skipping them keeps it
        // from overriding their state.
        if (id >= cmd::RecentFileFirst && id < cmd::RecentFileFirst + kMaxRecentFiles)
            continue;
        if (id == cmd::ViewStandardBar || id == cmd::ViewToolBar || id == cmd::ViewWindowBar
            || id == cmd::ViewLightBar || id == cmd::ViewStatusBar)
            continue;
        CommandState state = m_router.state(id);
        action->setEnabled(state.enabled);
        // Only checkable actions take their checked state from the router; the rest take only
        // enabled.
        if (action->isCheckable())
            action->setChecked(state.checked);
    }
}

QAction* CMainFrame::action(int id) const
{
    auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

void CMainFrame::setPositionText(const QString& text)
{
    m_position->setText(text);
}

void CMainFrame::setZoomText(const QString& text)
{
    m_zoom->setText(text);
}

QString CMainFrame::zoomText() const
{
    return m_zoom->text();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    bool accept = true;
    // A receiver may set the flag to false to keep the window open; with no receiver it stays true
    // and the window closes.
    emit closeRequested(&accept);
    if (accept)
        event->accept();
    else
        event->ignore();
}

void CMainFrame::exchangePlacement(SettingsStore& store, Direction direction)
{
    // For a maximized window the normal geometry is kept, so a restore returns to the unmaximized
    // size. Right and bottom are left plus width and top plus height: left 100 with width 1024
    // gives right 1124.
    QRect normal = isMaximized() ? normalGeometry() : geometry();
    bool maximized = isMaximized();
    int32_t left = normal.left(), top = normal.top();
    int32_t right = normal.left() + normal.width(), bottom = normal.top() + normal.height();
    // The same variables serve both directions; the load branch below places the window from them.
    ProfileExchange(store, direction, "MainFrame", "Maximized", maximized, true);
    ProfileExchange(store, direction, "MainFrame", "Left", left, left);
    ProfileExchange(store, direction, "MainFrame", "Right", right, right);
    ProfileExchange(store, direction, "MainFrame", "Top", top, top);
    ProfileExchange(store, direction, "MainFrame", "Bottom", bottom, bottom);
    if (direction != Direction::Load)
        return;
    // Limited and moved onto the screens: the store may be damaged, or name a monitor that is gone.
    const Rect stored = limitStoredRect({ left, top, right, bottom });
    // An empty result leaves the geometry as it is, but the maximized or normal state is still
    // applied.
    if (!stored.isEmpty())
        setGeometry(toQRect(placeOnWorkAreas(stored, screenWorkAreas())));
    if (maximized)
        showMaximized();
    else
        showNormal();
}

void CMainFrame::exchangeBarState(SettingsStore& store, Direction direction)
{
    static constexpr std::string_view kSection = "ToolBar-Summary";
    if (direction == Direction::Save) {
        QByteArray state = saveState();
        // The toolbar state is stored as raw bytes; restoreState later matches the bars by the
        // object names set in createToolBars.
        store.setBytes(kSection, "State", SettingsBytes(state.begin(), state.end()));
        return;
    }
    // With no stored state the bars keep the layout createToolBars gave them.
    if (std::optional<SettingsBytes> state = store.getBytes(kSection, "State"))
        restoreState(QByteArray(reinterpret_cast<const char*>(state->data()), qsizetype(state->size())));
}

} // namespace pnix
