/*
 * Tests QtClipboard against the application's real QClipboard. Offering a CountingSource must
 * render nothing until something reads, and a read through QGuiApplication's clipboard must reach
 * the source's render. The clipboard must report its own source until setImage from outside
 * replaces it; that picture is then read back as PNG and decoded to check its size and one pixel.
 */
#include "platform/ui/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

namespace pnix {
namespace {

// A source that counts what it renders.
class CountingSource final : public ClipboardSource {
public:
    // The two formats the clipboard must list in this order after the offer.
    std::vector<std::string> formats() const override { return { "application/x-test", "image/png" }; }
    bool render(const std::string& format, std::vector<uint8_t>& out) override
    {
        // Each render returns the format's own name as its bytes, so a read shows which format was
        // rendered.
        ++renders;
        out.assign(format.begin(), format.end());
        return true;
    }
    int renders = 0;
};

TEST(QtClipboard, OffersLazilyKnowsItsOwnSourceAndFollowsOtherPrograms)
{
    QtClipboard clipboard;
    int notices = 0;
    clipboard.setChangeNotice([&] { ++notices; });
    auto source = std::make_shared<CountingSource>();
    clipboard.offer(source);
    // The offer only lists formats; nothing is rendered yet.
    EXPECT_EQ(source->renders, 0);
    // At least one notice: the test only requires that the takeover reached the notice.
    EXPECT_GE(notices, 1);
    EXPECT_EQ(clipboard.formats(), (std::vector<std::string> { "application/x-test", "image/png" }));
    EXPECT_EQ(clipboard.ownSource(), source.get());
    // Another reader gets the rendered bytes.
    const QByteArray read = QGuiApplication::clipboard()->mimeData()->data("application/x-test");
    EXPECT_EQ(read.toStdString(), "application/x-test");
    // The outside read rendered exactly once.
    EXPECT_EQ(source->renders, 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(clipboard.read("image/png", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "image/png");

    // Another program takes the clipboard with a picture: not ours any more, readable as PNG.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    QGuiApplication::clipboard()->setImage(image);
    // After another owner takes the clipboard, ownSource no longer returns our source.
    EXPECT_EQ(clipboard.ownSource(), nullptr);
    EXPECT_TRUE(clipboard.hasFormat("image/png"));
    ASSERT_TRUE(clipboard.read("image/png", bytes));
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes.data(), int(bytes.size()), "PNG"));
    EXPECT_EQ(back.size(), QSize(3, 2));
    EXPECT_EQ(back.pixel(1, 1), qRgba(10, 20, 30, 255));

    // After clear, no image/png can be read.
    clipboard.clear();
    EXPECT_FALSE(clipboard.read("image/png", bytes));
}

} // namespace
} // namespace pnix
