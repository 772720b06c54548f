#pragma once
// How the custom controls talk to the page or dialog that holds them: every control has a
// numeric id, and the holder receives (id, code) notifications, so that the id tables of the
// pages and dialogs carry over one to one. A button-like control sends kCommandNotify with its
// id; a slider sends kTextChanged whenever its value changes and asks for its value text with
// kCustomTextRequest.
#include <QBoxLayout>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pnix {

namespace notify_code {
constexpr int kClicked = 0; // a standard button, check box or radio button was clicked
constexpr int kTextChanged = 0x0300; // a slider's value (mirrored as its text) changed
constexpr int kCustomTextRequest = 1025; // a slider with custom text asks for its value text
constexpr int kCommandNotify = 0x6000; // colour buttons and menu buttons
} // namespace notify_code

// The custom-text request of a slider: the host writes at most 99 characters into `text`.
struct SliderTextRequest {
    int controlId = 0;
    int code = notify_code::kCustomTextRequest;
    int value = 0;
    int maximum = 0;
    int minimum = 0;
    int numerator = 1;
    int denominator = 1;
    std::string text; // empty when handed over
};
inline constexpr size_t kSliderTextMax = 99;

class ControlHost {
public:
    virtual ~ControlHost() = default;

    // A control's notification. Hosts override it to act on their ids.
    virtual void notify(int controlId, int code) = 0;
    // Answers a slider's custom-text request; false leaves the text empty.
    virtual bool sliderText(SliderTextRequest& request)
    {
        (void)request;
        return false;
    }

    // The control registered under `id` (null when there is none or it was destroyed).
    QWidget* control(int id) const;
    template <class T> T* control(int id) const { return dynamic_cast<T*>(control(id)); }

protected:
    // Registers `widget` under `id` and gives it the id. Push buttons, check boxes and radio
    // buttons report their clicks as kClicked.
    void registerControl(int id, QWidget* widget);
    // Registers `widget` under `id` and hands it back, for building a host's controls in line.
    template <class T> T* add(int id, T* widget)
    {
        registerControl(id, widget);
        return widget;
    }
    // What the host does with a notification; nothing by default. ControlDialog and ControlPage
    // call it from notify() after emitting their signal.
    virtual void onNotify(int controlId, int code)
    {
        (void)controlId;
        (void)code;
    }

private:
    std::map<int, QPointer<QWidget>> m_controls;
};

// The control id of a widget (0 when it has none).
void setControlId(QWidget* widget, int id);
int controlId(const QWidget* widget);
// The nearest ancestor of `control` that is a host, or null.
ControlHost* findControlHost(const QWidget* control);
// Sends (id of control, code) to its host; nothing without a host.
void notifyHost(QWidget* control, int code);

// A dialog whose controls notify it by id. While it is shown, keys typed into its text fields
// never reach shortcuts outside the field (the main window's accelerators among them).
class ControlDialog : public QDialog, public ControlHost {
    Q_OBJECT
public:
    explicit ControlDialog(QWidget* parent = nullptr);
    void notify(int controlId, int code) override;

signals:
    void notified(int controlId, int code);

protected:
    // A row with the OK button (id 1, the default, accepts) and, unless `cancelText` is empty,
    // the Cancel button (id 2, rejects) at its right end.
    QBoxLayout* okCancelRow(const QString& okText, const QString& cancelText);
    void showEvent(QShowEvent* event) override;
};

// A page of a tool window: the same notifications without being a dialog.
class ControlPage : public QWidget, public ControlHost {
    Q_OBJECT
public:
    explicit ControlPage(QWidget* parent = nullptr);
    void notify(int controlId, int code) override;

signals:
    void notified(int controlId, int code);
};

// Makes the text fields below `root` keep every key typed into them (except Alt combinations,
// which stay the dialog's mnemonics): shortcuts never act on them. ControlDialog does this each
// time it is shown.
void keepKeysInTextFields(QWidget* root);

// True when a modal dialog is open and `receiver` lies inside it: window-level keyboard routing
// (the main frame's accelerators) must leave such keys alone.
bool keyBelongsToModalDialog(const QObject* receiver);

// Services the controls need from the dialogs above them, installed by the program (or a test)
// so that the controls do not depend on the dialogs.
struct ControlServices {
    // The colour dialog opened with a COLORREF colour; the chosen colour, or nullopt on cancel.
    std::function<std::optional<uint32_t>(uint32_t initial, QWidget* parent)> chooseColour;
    // The open dialog of a list window: (title id, filter id, slot, initial path) -> chosen file.
    std::function<std::optional<std::string>(
        int titleId, int filterId, int slot, const std::string& initial, QWidget* parent)>
        openFile;
    // Stops (false) and restarts (true) the canvas outline timer around a context menu.
    std::function<void(bool run)> outlineTimer;
};
ControlServices& controlServices();

// The slider colours of the general settings (COLORREF layout), used by every SliderEdit.
struct SliderColours {
    uint32_t bar = 65280;
    uint32_t back = 15786465;
};
SliderColours& sliderColours();

} // namespace pnix
