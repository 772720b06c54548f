#pragma once
// MenuButton (a push button with a small arrow that reports a press at once, so the owner can
// open a menu under it) and PathLabel (a file path shortened in the middle).
#include <QWidget>

namespace pnix {

class MenuButton : public QWidget {
    Q_OBJECT
public:
    explicit MenuButton(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    // Where the owner's menu opens: the button's bottom-left corner on the screen.
    QPoint menuPoint() const;
    QSize sizeHint() const override;

signals:
    // Besides the host's kCommandNotify.
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_text;
};

class PathLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 259;

    explicit PathLabel(QWidget* parent = nullptr);
    // Paths longer than kMaxLength characters keep their first kMaxLength.
    void setText(const QString& path);
    QString text() const { return m_text; }
    // The text as drawn in `width` pixels: whole when it fits, otherwise the start, an ellipsis
    // and the file name, and only when even "…/name" does not fit the name shortened in its
    // middle.
    QString shownText(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace pnix
