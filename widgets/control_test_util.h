#pragma once
// For tests of the controls: a page that records the notifications of its controls, and a few
// pointer and key helpers over QTest.
#include "widgets/control_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <ostream>
#include <utility>
#include <vector>

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pnix::test {

class RecordingPage final : public ControlPage {
public:
    RecordingPage() { resize(400, 300); }

    template <class T> T* place(int id, T* widget) { return add(id, widget); }
    bool sliderText(SliderTextRequest& request) override
    {
        requests.push_back(request);
        if (!answer)
            return false;
        request.text = answer(request);
        return true;
    }

    std::vector<std::pair<int, int>> notes; // (control id, code)
    std::vector<SliderTextRequest> requests;
    std::function<std::string(const SliderTextRequest&)> answer;

protected:
    void onNotify(int id, int code) override { notes.emplace_back(id, code); }
};

// A key press with a repeat count, as a held key delivers it.
inline void pressKey(QWidget* widget, int key, int count = 1)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, quint16(count));
    QApplication::sendEvent(widget, &press);
}

} // namespace pnix::test
