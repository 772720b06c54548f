#pragma once
// SliderEdit: the numeric slider. A flat bar whose filled part shows the value between a minimum
// and a maximum, the label at its left end and the formatted value at its right end, with a pair
// of arrow buttons (control id 50) at its right edge. Set by clicking or dragging on the bar, by
// Left/Right (steps of the key's repeat count), Up/Down and the arrow buttons (steps of one).
// Every change of the value reaches the host as kTextChanged.
#include <QTimer>
#include <QWidget>
#include <string>

namespace pnix {

class SliderArrows;

class SliderEdit : public QWidget {
    Q_OBJECT
public:
    explicit SliderEdit(QWidget* parent = nullptr);

    // A string id of 0 keeps the current label or format. A range whose maximum lies below its
    // minimum is narrowed to the minimum. The number shown is value * numerator / denominator.
    void configure(int labelId, int formatId, int minimum, int maximum, bool customText = false,
        int numerator = 1, int denominator = 1);
    void setLabelText(const QString& label);
    void setFormatText(const std::string& format);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    // The held position clamped into minimum..maximum.
    int value() const;
    // Clamps v into the range, stores it and repaints; a change notifies the host.
    void setValue(int v);

    // The bar: the widget less the arrow buttons at its right edge.
    QRect barRect() const;
    // The text at the bar's right end: the host's answer with custom text, else the format.
    QString valueText() const;
    QWidget* arrowButtons() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Repaints every slider, after the slider colours of the general settings changed.
    static void repaintAll();

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class SliderArrows;
    int valueAt(int x) const;

    QString m_label;
    std::string m_format = "%d";
    int m_minimum = 0;
    int m_maximum = 100;
    bool m_customText = false;
    int m_numerator = 1;
    int m_denominator = 1;
    int m_position = 0;
    bool m_dragging = false;
    SliderArrows* m_arrows = nullptr;
};

// The arrow buttons: the upper half steps up, the lower half down, repeating while held.
class SliderArrows : public QWidget {
    Q_OBJECT
public:
    explicit SliderArrows(SliderEdit* slider);
    static constexpr int kWidth = 15;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void step();

    SliderEdit* m_slider;
    QTimer m_repeat;
    int m_direction = 0; // +1 held on the upper half, -1 on the lower, 0 released
};

} // namespace pnix
