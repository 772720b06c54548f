/*
 * Implements the control hosts' id registry and notification routing, plus a guard that stops keys
 * typed in a dialog's text fields from triggering shortcuts. A host maps ids to guarded widget
 * pointers and tags each widget with its id as a dynamic property. A control reports through
 * notifyHost, which walks up the parents to the nearest host and calls notify; ControlDialog and
 * ControlPage emit `notified` and then call onNotify. The shared services and slider colours live
 * in function-local statics.
 */
#include "widgets/control_host.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace pnix {
namespace {

// The id is stored as a dynamic property, so controlId works on any widget, registered or not.
constexpr char kIdProperty[] = "pnixControlId";

bool isTextField(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object)
        || qobject_cast<const QTextEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object);
}

// Accepting the shortcut override delivers the key to the field as an ordinary key press, so no
// shortcut of any context sees it. Escape, Return and Tab then still reach the dialog through
// the field's ignored key press, as without the filter.
class TextFieldKeyGuard final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && isTextField(watched)) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!(key->modifiers() & Qt::AltModifier))
                key->accept();
        }
        // Returning false never consumes the event; only its accepted flag changes.
        return false;
    }
};

TextFieldKeyGuard* keyGuard()
{
    // A QPointer, so if the application deletes the guard, a later call builds a new one instead
    // of returning a dangling pointer.
    static QPointer<TextFieldKeyGuard> guard;
    if (!guard) {
        // Without an application object at creation, the guard stays unowned and is never deleted.
        guard = new TextFieldKeyGuard;
        // Lives as long as the application object.
        if (QCoreApplication::instance())
            guard->setParent(QCoreApplication::instance());
    }
    return guard;
}

} // namespace

QWidget* ControlHost::control(int id) const
{
    auto it = m_controls.find(id);
    // QPointer turns a destroyed control into null, so the lookup then returns null just as it
    // does for an unknown id.
    return it == m_controls.end() ? nullptr : it->second.data();
}

void ControlHost::registerControl(int id, QWidget* widget)
{
    // Registering an id again replaces the earlier widget in the map.
    m_controls[id] = widget;
    setControlId(widget, id);
    // Only buttons get the automatic kClicked connection; other widgets report through notifyHost
    // themselves.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // A custom control of button kind sends its own notifications.
        if (!button->property("pnixOwnNotify").toBool())
            QObject::connect(
                button, &QAbstractButton::clicked, button, [this, id] { notify(id, notify_code::kClicked); });
    }
}

void setControlId(QWidget* widget, int id)
{
    widget->setProperty(kIdProperty, id);
}

int controlId(const QWidget* widget)
{
    // Null gives 0, the same value as a widget without an id.
    return widget ? widget->property(kIdProperty).toInt() : 0;
}

ControlHost* findControlHost(const QWidget* control)
{
    // The search starts at the parent, so a control that is itself a host is never its own host.
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
        // dynamic_cast is needed because ControlHost is not a QObject, so qobject_cast cannot find
        // it.
        if (auto* host = dynamic_cast<ControlHost*>(w))
            return host;
    }
    return nullptr;
}

void notifyHost(QWidget* control, int code)
{
    if (ControlHost* host = findControlHost(control))
        host->notify(controlId(control), code);
}

ControlDialog::ControlDialog(QWidget* parent)
    : QDialog(parent)
{
}

void ControlDialog::notify(int id, int code)
{
    emit notified(id, code);
    // The signal goes out before onNotify, so connected listeners see each notification before the
    // subclass reacts to it.
    onNotify(id, code);
}

QBoxLayout* ControlDialog::okCancelRow(const QString& okText, const QString& cancelText)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = add(1, new QPushButton(okText, this));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(ok);
    if (!cancelText.isEmpty()) {
        auto* cancel = add(2, new QPushButton(cancelText, this));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        row->addWidget(cancel);
    }
    return row;
}

void ControlDialog::showEvent(QShowEvent* event)
{
    // The filter is installed on every show, so text fields added after an earlier show are
    // covered too.
    keepKeysInTextFields(this);
    QDialog::showEvent(event);
}

ControlPage::ControlPage(QWidget* parent)
    : QWidget(parent)
{
}

void ControlPage::notify(int id, int code)
{
    emit notified(id, code);
    onNotify(id, code);
}

void keepKeysInTextFields(QWidget* root)
{
    TextFieldKeyGuard* guard = keyGuard();
    // findChildren searches recursively by default, so fields nested in group boxes or pages are
    // included.
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (isTextField(child))
            child->installEventFilter(guard);
    }
}

bool keyBelongsToModalDialog(const QObject* receiver)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    // Walks QObject parents upward, so both the modal widget itself and anything inside it count.
    for (const QObject* o = receiver; o; o = o->parent()) {
        if (o == modal)
            return true;
    }
    return false;
}

ControlServices& controlServices()
{
    // Built on first use and shared by every caller for the rest of the process.
    static ControlServices services;
    return services;
}

SliderColours& sliderColours()
{
    static SliderColours colours;
    return colours;
}

} // namespace pnix
