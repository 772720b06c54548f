#pragma once
// ColourButton: a push button that shows a colour, the current tool's colour pair or one of its
// textures, and reacts to a click in one of eight ways (its kind):
//   0 swatch, opens the colour dialog     1 swatch, takes the drawing colour (pen cursor)
//   2 the tool's pair with the drawing one marked and a swap mark: chooses or swaps
//   3 / 4 the tool's colour / height texture, toggles `checked`
//   5 flat swatch (dropper cursor)        6 the pair unmarked: takes a colour of it (dropper)
//   7 flat swatch
// After every click the host receives kCommandNotify with the button's id; the button's own
// click notification never reaches the host.
#include <QAbstractButton>
#include <cstdint>

namespace pnix {

class ChannelImage;

// The current tool's drawing colours (implemented over the tools' drawing colours). Colours are
// in COLORREF layout.
class ToolColourSource {
public:
    virtual ~ToolColourSource() = default;
    // true: the foreground colour, false: the background colour.
    virtual uint32_t toolColour(bool foreground) const = 0;
    // Whether the foreground is the drawing colour.
    virtual bool colourChoice() const = 0;
    virtual void setColourChoice(bool foreground) = 0;
    virtual void swapColours() = 0;
    virtual uint32_t drawingColour() const = 0;
    // Sets the drawing colour without mixing.
    virtual void setDrawingColour(uint32_t colour) = 0;
    // The thumbnail and image type (channel mask) of the tool's colour (height = false) or height
    // texture; null when it has none.
    virtual const ChannelImage* textureThumbnail(bool height) const = 0;
    virtual int textureImageType(bool height) const = 0;
};

class ColourButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColourButton(QWidget* parent = nullptr);

    // The source every button without its own uses (the program's drawing colours).
    static void setDefaultSource(ToolColourSource* source);
    void setSource(ToolColourSource* source) { m_source = source; }
    ToolColourSource* source() const;

    int kind() const { return m_kind; }
    void setKind(int kind);
    uint32_t colour() const { return m_colour; }
    // Repaints when it changes.
    void setColour(uint32_t colour);
    bool isPushedIn() const { return m_checked; }
    // The check-state request: 0 and 1 set the pushed-in state (kinds 3 and 4 show it), any
    // other value is ignored.
    void setCheckState(int state);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void nextCheckState() override { }

private:
    void onClicked();
    void drawPair(QPainter& p, bool markDrawing);
    void drawTexture(QPainter& p, bool height);
    void updateCursor();

    ToolColourSource* m_source = nullptr;
    int m_kind = 1;
    uint32_t m_colour = 0;
    bool m_checked = false;
    QPoint m_pressPoint;
    bool m_hasPressPoint = false;
};

} // namespace pnix
