/*
 * Drives ColourButton through clicks, check-state requests, cursor changes and painting, using a
 * fake tool-colour source and a colour-dialog hook installed in the process-wide control services.
 * The fixture places each button on a recording page under one id, so every host notification a
 * click produces lands in page.notes. The dialog hook records the colour it was opened with and
 * answers with `picked`.
 */
#include "core/channel_image.h"
#include "widgets/colour_button.h"
#include "widgets/control_pictures.h"
#include "widgets/control_test_util.h"

#include <QTest>
#include <gtest/gtest.h>

namespace pnix {
namespace {

constexpr int kButtonId = 1364;
// These colours are in COLORREF layout, with red in the low byte and blue in the high byte, so
// kRed 0x0000FF becomes QColor(255, 0, 0) through colourFromRef.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kGrey = 0x808080;

// Keeps the tool's pair in public fields so that each case can reset it and compare it afterwards.
// The drawing colour is `fore` while `choice` is true and `back` otherwise. Only the colour
// texture exists; the height thumbnail is null.
class FakeToolColours final : public ToolColourSource {
public:
    uint32_t toolColour(bool foreground) const override { return foreground ? fore : back; }
    bool colourChoice() const override { return choice; }
    void setColourChoice(bool foreground) override { choice = foreground; }
    void swapColours() override { std::swap(fore, back); }
    uint32_t drawingColour() const override { return choice ? fore : back; }
    // Writes through a reference chosen by `choice`, so with `choice` false the background changes
    // and the foreground stays.
    void setDrawingColour(uint32_t c) override { (choice ? fore : back) = c; }
    const ChannelImage* textureThumbnail(bool height) const override { return height ? nullptr : &texture; }
    int textureImageType(bool height) const override { return height ? MASK_GREY : MASK_BGR; }

    uint32_t fore = kRed;
    uint32_t back = kBlue;
    bool choice = true;
    ChannelImage texture;
};

class ColourButtonTest : public ::testing::Test {
protected:
    ColourButtonTest()
    {
        // Replaces the process-wide dialog service for the fixture's lifetime; the destructor
        // clears it again so that later tests never call into a destroyed fixture.
        controlServices().chooseColour = [this](uint32_t initial, QWidget*) -> std::optional<uint32_t> {
            dialogOpenedWith.push_back(initial);
            // Returning the member lets a test simulate a cancelled dialog by resetting `picked`
            // before the click.
            return picked;
        };
        page.show();
    }
    ~ColourButtonTest() override { controlServices().chooseColour = nullptr; }

    ColourButton* makeButton(int kind, QSize size = QSize(48, 48))
    {
        // The button is placed on the recording page under kButtonId, which is the id every
        // expected notification carries.
        ColourButton* button = page.place(kButtonId, new ColourButton(&page));
        button->setSource(&colours);
        button->setKind(kind);
        // Grey is the starting colour in every case, so a case that expects kGrey checks that the
        // click left the button's own colour alone.
        button->setColour(kGrey);
        button->setGeometry(QRect(QPoint(0, 0), size));
        button->show();
        return button;
    }

    test::RecordingPage page;
    FakeToolColours colours;
    std::optional<uint32_t> picked = kGreen;
    std::vector<uint32_t> dialogOpenedWith;
};

// What a click at a point does for each kind: the colour the button then shows, the pushed-in
// state, and the tool's colours afterwards.
TEST_F(ColourButtonTest, ClicksOfEveryKindNotifyTheHost)
{
    struct Case {
        int kind;
        QPoint at;
        uint32_t colour;
        bool pushedIn;
        uint32_t fore, back;
        bool choice;
        int dialogs;
    };
    // The points are inside a 48x48 button: (10,10) is in the foreground square, (40,40) in the
    // background square, (40,5) in the swap mark's corner, and (5,40) outside all three, as the
    // kind 2 and 6 rows expect.
    const Case cases[] = {
        { 0, { 24, 24 }, kGreen, false, kRed, kBlue, true, 1 }, // the colour dialog's choice
        { 1, { 24, 24 }, kRed, false, kRed, kBlue, true, 0 }, // takes the drawing colour
        { 2, { 10, 10 }, kGrey, false, kRed, kBlue, true, 0 }, // area 1: foreground draws
        { 2, { 40, 40 }, kGrey, false, kRed, kBlue, false, 0 }, // area 2: background draws
        { 2, { 40, 5 }, kGrey, false, kBlue, kRed, true, 0 }, // area 3: swapped
        { 2, { 5, 40 }, kGrey, false, kRed, kBlue, true, 0 }, // no area: nothing
        { 3, { 24, 24 }, kGrey, true, kRed, kBlue, true, 0 }, // toggles
        { 4, { 24, 24 }, kGrey, true, kRed, kBlue, true, 0 },
        { 5, { 24, 24 }, kGrey, false, kRed, kBlue, true, 0 }, // nothing of its own
        { 6, { 10, 10 }, kRed, false, kRed, kBlue, true, 0 }, // takes the foreground
        { 6, { 40, 40 }, kBlue, false, kRed, kBlue, true, 0 }, // takes the background
        { 6, { 40, 5 }, kGrey, false, kRed, kBlue, true, 0 }, // the swap mark's area: nothing
        { 7, { 24, 24 }, kGrey, false, kRed, kBlue, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " at " << c.at.x() << "," << c.at.y());
        // Each case gets fresh colours, because kinds 2 and 6 change the pair or the choice.
        colours = FakeToolColours();
        page.notes.clear();
        dialogOpenedWith.clear();
        ColourButton* button = makeButton(c.kind);
        QTest::mouseClick(button, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(button->colour(), c.colour);
        EXPECT_EQ(button->isPushedIn(), c.pushedIn);
        EXPECT_EQ(colours.fore, c.fore);
        EXPECT_EQ(colours.back, c.back);
        EXPECT_EQ(colours.choice, c.choice);
        EXPECT_EQ(int(dialogOpenedWith.size()), c.dialogs);
        // Exactly one note is expected per click, whatever the kind did to the colours.
        EXPECT_EQ(
            page.notes, (std::vector<std::pair<int, int>> { { kButtonId, notify_code::kCommandNotify } }))
            << "only the 0x6000 notification reaches the host";
        delete button;
    }
}

TEST_F(ColourButtonTest, CancelledDialogAndDoubleClick)
{
    ColourButton* swatch = makeButton(0);
    // With `picked` empty, the hook answers nullopt, as a cancelled dialog does.
    picked.reset();
    QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(swatch->colour(), kGrey) << "cancelling the dialog changes nothing";
    // The dialog opens with the swatch's own grey, not with a tool colour.
    EXPECT_EQ(dialogOpenedWith, (std::vector<uint32_t> { kGrey }));
    EXPECT_EQ(page.notes.size(), 1u);
    delete swatch;

    picked = kGreen;
    dialogOpenedWith.clear();
    // The background is the drawing colour, so the pair's dialog must start from kBlue.
    colours.choice = false;
    ColourButton* pair = makeButton(2);
    QTest::mouseClick(pair, Qt::LeftButton, {}, QPoint(40, 40));
    // The earlier single click in area 2 only chooses the background, which was already chosen;
    // the double click is what opens the dialog, exactly once.
    QTest::mouseDClick(pair, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(pair, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(dialogOpenedWith, (std::vector<uint32_t> { kBlue })) << "opened with the drawing colour";
    EXPECT_EQ(colours.back, kGreen) << "the chosen colour becomes the drawing colour";
    EXPECT_EQ(colours.fore, kRed);
}

TEST_F(ColourButtonTest, CheckStateCursorsAndDegenerateSizes)
{
    ColourButton* button = makeButton(3);
    button->setCheckState(1);
    EXPECT_TRUE(button->isPushedIn());
    // 2 is outside the accepted 0 and 1, so the pushed-in state must stay as it is.
    button->setCheckState(2);
    EXPECT_TRUE(button->isPushedIn()) << "values other than 0 and 1 are ignored";
    button->setCheckState(0);
    EXPECT_FALSE(button->isPushedIn());

    for (int kind = 0; kind <= 7; ++kind) {
        SCOPED_TRACE(kind);
        button->setKind(kind);
        bool ownCursor = kind == 1 || kind == 5 || kind == 6;
        // Kinds 1, 5 and 6 carry a drawn pen or dropper cursor, so their shape is BitmapCursor;
        // every other kind keeps the arrow.
        EXPECT_EQ(button->cursor().shape(), ownCursor ? Qt::BitmapCursor : Qt::ArrowCursor);
        // Sizes range from a single pixel up, and each must grab to a pixmap of exactly that size.
        for (QSize size : { QSize(1, 1), QSize(5, 3), QSize(11, 11), QSize(48, 48) }) {
            button->resize(size);
            EXPECT_EQ(button->grab().size(), size); // painting tiny buttons is safe
        }
        // With a zero size, the click at (0,0) falls outside every area of every kind.
        button->resize(QSize(0, 0));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(0, 0)); // nothing under the pointer: safe
    }
}

TEST_F(ColourButtonTest, PaintsTheColoursOfItsKind)
{
    ColourButton* swatch = makeButton(0);
    swatch->setColour(kGreen);
    swatch->clearFocus();
    QImage image = swatch->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(24, 24)), colourFromRef(kGreen));
    EXPECT_EQ(QColor(image.pixel(2, 2)), colourFromRef(kGreen)) << "the swatch is narrowed by 2 pixels only";

    // The fake's `choice` is true, so the foreground square is the marked one, and its corner
    // pixels carry the white and black marking.
    ColourButton* pair = makeButton(2);
    image = pair->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(10, 10)), colourFromRef(kRed)) << "foreground square on top";
    EXPECT_EQ(QColor(image.pixel(40, 40)), colourFromRef(kBlue));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::white)) << "the drawing square is marked";
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::black));

    pair->setEnabled(false);
    image = pair->grab().toImage();
    EXPECT_NE(QColor(image.pixel(10, 10)), colourFromRef(kRed)) << "a disabled pair shows no colours";
}

} // namespace
} // namespace pnix
