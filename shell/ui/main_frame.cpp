#include "shell/ui/main_frame.h"

#include <QStatusBar>

#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shell/profile.h"

namespace pnix {
namespace {

QString stringText(int id)
{
    std::string_view text = loadString(id);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    statusBar()->showMessage(stringText(str::kReady));
    resize(1024, 768);
}

void CMainFrame::setDocumentTitle(const QString& title)
{
    setWindowTitle(title.isEmpty() ? QStringLiteral("PNix") : title + QStringLiteral(" - PNix"));
}

void CMainFrame::exchangePlacement(SettingsStore& store, Direction direction)
{
    QRect normal = isMaximized() ? normalGeometry() : geometry();
    bool maximized = isMaximized();
    int32_t left = normal.left(), top = normal.top();
    int32_t right = normal.left() + normal.width(), bottom = normal.top() + normal.height();
    ProfileExchange(store, direction, "MainFrame", "Maximized", maximized, true);
    ProfileExchange(store, direction, "MainFrame", "Left", left, left);
    ProfileExchange(store, direction, "MainFrame", "Right", right, right);
    ProfileExchange(store, direction, "MainFrame", "Top", top, top);
    ProfileExchange(store, direction, "MainFrame", "Bottom", bottom, bottom);
    if (direction != Direction::Load)
        return;
    if (right > left && bottom > top)
        setGeometry(left, top, right - left, bottom - top);
    if (maximized)
        showMaximized();
    else
        showNormal();
}

}  // namespace pnix
