/*
 * Tests CPnixDoc's life cycle: new documents with and without an image, opening and saving through
 * a registered codec, the memory estimate and allocation failures, the light settings and the
 * modified flag, close, and the rule for saving in place. The fixture routes the memory probe to
 * the mutable freeMemory, registers a grey codec for .bmp and .dib, works in a temporary directory
 * of its own, and answers the host's new-image dialog and foreign-save question from its members.
 * The recording services collect the messages and status texts that the tests check.
 */
#include "core/allocator.h"
#include "core/image_files.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "document/history.h"
#include "platform/memory.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pnix {
namespace {

namespace fs = std::filesystem;

// A codec for ".bmp" whose "files" are one grey byte per pixel after a width and height byte.
ImageCodec fakeGreyCodec()
{
    // decode accepts only a file of exactly 2 + width * height bytes and copies each row to the
    // plane's stride; e.g. {2, 1, 9, 8} is a 2 x 1 image with greys 9 and 8.
    ImageCodec codec;
    codec.extensions = { ".bmp", ".dib" };
    codec.decode = [](std::span<const uint8_t> file, ChannelImage& out, const std::string&) {
        if (file.size() < 2 || file.size() != size_t(2 + file[0] * file[1])
            || !out.allocate(file[0], file[1], MASK_GREY))
            return false;
        for (int y = 0; y < file[1]; ++y)
            for (int x = 0; x < file[0]; ++x)
                out.mutableBits()[y * out.stride() + x] = file[2 + y * file[0] + x];
        return true;
    };
    // encode writes only the two size bytes and no pixels, so a saved file shows only the
    // dimensions, each cut to one byte.
    codec.encode = [](const ChannelImage& image, MemoryBlock& out) {
        if (!out.allocate(2))
            return false;
        out.mutableBits()[0] = uint8_t(image.width());
        out.mutableBits()[1] = uint8_t(image.height());
        return true;
    };
    return codec;
}

class DocumentTest : public ::testing::Test {
protected:
    DocumentTest()
    {
        // The probe reads freeMemory at each call, so a test can change it between calls.
        previousProbe = platform::setMemoryProbe([this] { return freeMemory; });
        registerImageCodec(fakeGreyCodec());
        // The process id keeps the directories of concurrent runs of the test program apart.
        dir = fs::temp_directory_path() / ("pnix-doc-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        CPnixDoc::Host host;
        // Records the name the dialog is offered and returns dialogAnswer; an empty optional
        // stands for a cancelled dialog.
        host.askNewImage = [this](const std::string& name) {
            offeredName = name;
            return dialogAnswer;
        };
        host.confirmForeignSave = [this] { return continueForeignSave; };
        doc.setHost(host);
        doc.setHistory(&history);
    }
    // Restores the probe, lifts the heap refusal, unregisters the codecs and deletes the
    // directory, so nothing carries over into the next test.
    ~DocumentTest() override
    {
        platform::setMemoryProbe(previousProbe);
        setHeapRefusal({});
        clearImageCodecs();
        fs::remove_all(dir);
    }

    std::string file(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::string path = (dir / name).string();
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    void startWithImage(int w, int h)
    {
        // A failed ASSERT here returns only from this helper; the calling test goes on.
        ASSERT_TRUE(doc.OnNewDocument({ 1, w, h }));
        ASSERT_FALSE(doc.hasNoImage());
    }

    platform::ScopedRecordingServices services;
    platform::MemoryProbe previousProbe;
    uint64_t freeMemory = uint64_t(1) << 32;
    fs::path dir;
    CPnixDoc doc;
    std::optional<CPnixDoc::NewImageChoice> dialogAnswer;
    std::string offeredName;
    History history;
    bool continueForeignSave = true;
};

TEST_F(DocumentTest, StartsWithoutImageWhenAskedTo)
{
    // A leading 0 asks for no image; the document then has the path name "Nothing" and the
    // no-image title.
    ASSERT_TRUE(doc.OnNewDocument({ 0, 640, 480 }));
    EXPECT_TRUE(doc.hasNoImage());
    EXPECT_TRUE(doc.image().isEmpty());
    EXPECT_EQ(doc.pathName(), "Nothing");
    EXPECT_EQ(doc.title(), loadString(str::kNoImageTitle));
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(DocumentTest, StartsWithATransparentWhiteImageOfTheRememberedSize)
{
    startWithImage(7, 5);
    const ChannelImage& image = doc.image();
    // A full-mask pixel has five bytes; a new one reads 255, 255, 255, 0, 0.
    EXPECT_EQ(image.mask(), MASK_FULL);
    EXPECT_EQ(image.size(), (Point { 7, 5 }));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const uint8_t* p = image.pixel(x, y);
            ASSERT_EQ((std::vector<int> { p[0], p[1], p[2], p[3], p[4] }),
                (std::vector<int> { 255, 255, 255, 0, 0 }));
        }
    EXPECT_EQ(doc.selection().mask(), MASK_GREY);
    EXPECT_EQ(doc.selection().size(), image.size());
    EXPECT_EQ(doc.strokeBase().mask(), MASK_FULL);
    EXPECT_EQ(doc.strokeMask().size(), image.size());
    // A 7-pixel row of one-byte stroke mask pixels is padded to 8 bytes.
    EXPECT_EQ(doc.strokeMask().stride(), 8);
    EXPECT_EQ(doc.strokeMask().pixel(6, 4)[0], 0);
    EXPECT_EQ(doc.title(), loadString(str::kUntitled));
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(history.modCount(), 0);
    EXPECT_EQ(doc.lightSettings().highlightSize, 30) << "a normalised light";
}

// Converting an imported picture to the document's layout is a long operation on the document,
// so the document shows its text around it (the plane operations show none themselves).
TEST_F(DocumentTest, ImportingShowsTheConvertingText)
{
    ASSERT_TRUE(doc.OnOpenDocument(file("grey.bmp", { 2, 1, 9, 8 })));
    const std::vector<std::string>& texts = services.status.texts;
    const auto converting = std::find(texts.begin(), texts.end(), loadString(str::kConvertingImage));
    ASSERT_NE(converting, texts.end());
    // The opening text must come before the converting text in the list.
    EXPECT_NE(std::find(texts.begin(), converting, loadString(str::kOpeningFile)), converting)
        << "the file is read first";
    EXPECT_EQ(doc.image().pixel(1, 0)[0], 8);
}

TEST_F(DocumentTest, NewDocumentsAndImportedImagesTakeThePresetLight)
{
    LightSettings preset;
    resetLight(preset);
    preset.lightBrightness = 150;
    // The preset is normalised before use, as an applied light is.
    normaliseLight(preset);
    doc.setPresetLight(&preset);
    startWithImage(2, 2);
    EXPECT_EQ(doc.lightSettings().lightBrightness, 150);
    // The document's own light is replaced by the preset again when a file is opened.
    doc.lightSettings().lightBrightness = 20;
    ASSERT_TRUE(doc.OnOpenDocument(file("grey.bmp", { 1, 1, 9 })));
    EXPECT_EQ(doc.lightSettings().lightBrightness, 150);

    LightSettings edited = preset;
    edited.highlightSize = 5000;
    edited.directionPreset = 3;
    doc.applyLight(edited);
    // 5000 is brought down to 1023, while the in-range directionPreset is kept as given.
    EXPECT_EQ(doc.lightSettings().highlightSize, 1023) << "applied lights are normalised";
    EXPECT_EQ(doc.lightSettings().directionPreset, 3);
}

TEST_F(DocumentTest, NewFromTheDialogUsesItsSizeHeightAndName)
{
    startWithImage(3, 3);
    doc.setModified(true);
    dialogAnswer = CPnixDoc::NewImageChoice { 0, 4, 40, "sketch" };
    // With no size given, OnNewDocument asks the host's dialog.
    ASSERT_TRUE(doc.OnNewDocument({}));
    EXPECT_EQ(offeredName, loadString(str::kUntitled));
    // Byte 3 of each pixel holds the choice's third field, 40.
    EXPECT_EQ(doc.image().size(), (Point { 1, 4 })) << "a zero width becomes 1";
    EXPECT_EQ(doc.image().pixel(0, 3)[3], 40);
    EXPECT_EQ(doc.title(), "sketch");
    EXPECT_FALSE(doc.isModified());
}

TEST_F(DocumentTest, CancelledOrUnaffordableNewKeepsTheOldDocument)
{
    startWithImage(3, 3);
    // Bytes 1 to 5 in every pixel let the old image be recognised after the failed attempts.
    fill(doc.image().mutableView(), std::nullopt, 1, 2, 3, 4, 5);
    dialogAnswer.reset();
    // A cancelled dialog returns false and shows no message.
    EXPECT_FALSE(doc.OnNewDocument({}));

    dialogAnswer = CPnixDoc::NewImageChoice { 10000, 10000, 0, "" };
    // 10000 x 10000 at 12 bytes per pixel is far beyond 1 MiB.
    freeMemory = 1 << 20;
    EXPECT_FALSE(doc.OnNewDocument({}));
    ASSERT_EQ(services.messages.shown.size(), 1u) << "one message for not enough memory";
    EXPECT_EQ(services.messages.shown[0].stringId, str::kNotEnoughMemoryRetry);
    EXPECT_EQ(services.messages.shown[0].buttons, platform::Buttons::RetryCancel);
    EXPECT_EQ(doc.image().size(), (Point { 3, 3 }));
    EXPECT_EQ(doc.image().pixel(2, 2)[4], 5);
}

TEST_F(DocumentTest, OnlyANewImageThatWasMadeIsAnnounced)
{
    // The announcement is what lets the dialog's size become the next proposal: a size that
    // failed must not be offered again.
    struct Case {
        const char* what;
        int64_t free;
        bool refusePlanes;
        std::deque<platform::Answer> answers;
        bool made;
    };
    // Each case gives the free memory, whether the heap refuses the planes, the answers queued for
    // messages and whether an image is made.
    const Case cases[] = {
        { "affordable", int64_t(1) << 30, false, {}, true },
        { "estimate too large, cancelled", 1 << 20, false, {}, false },
        { "estimate too large, retried, cancelled", 1 << 20, false, { platform::Answer::Retry }, false },
        { "planes refused by the heap", int64_t(1) << 30, true, {}, false },
    };
    startWithImage(3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CPnixDoc::NewImageChoice> announced;
        CPnixDoc::Host host;
        host.askNewImage = [](const std::string&) { return CPnixDoc::NewImageChoice { 300, 200, 0, "" }; };
        host.newImageMade = [&](const CPnixDoc::NewImageChoice& made) { announced.push_back(made); };
        doc.setHost(host);
        services.messages.shown.clear();
        freeMemory = uint64_t(c.free);
        // Refuses every allocation of at least 60000 bytes when the case asks for it; lifted right
        // after the call so the checks and the next case allocate normally.
        setHeapRefusal([&](uint64_t n) { return c.refusePlanes && n >= 300 * 200; });
        services.messages.answers = c.answers;
        doc.OnNewDocument({});
        setHeapRefusal({});
        ASSERT_EQ(announced.size(), c.made ? 1u : 0u);
        // A failed case shows one message plus one more for each Retry answer.
        EXPECT_EQ(services.messages.shown.size(), c.made ? 0u : c.answers.size() + 1);
        if (c.made) {
            // width * 1000 + height = 300200 checks both 300 and 200 at once.
            EXPECT_EQ(announced[0].width * 1000 + announced[0].height, 300200);
        }
    }
}

TEST_F(DocumentTest, StartUpImageIsNotAnnounced)
{
    int announced = 0;
    CPnixDoc::Host host;
    host.newImageMade = [&](const CPnixDoc::NewImageChoice&) { ++announced; };
    doc.setHost(host);
    // An explicit size is the start-up path, which makes no announcement.
    ASSERT_TRUE(doc.OnNewDocument({ 1, 8, 8 }));
    EXPECT_FALSE(doc.hasNoImage());
    EXPECT_EQ(announced, 0) << "the start-up size comes from the settings, not the dialog";
}

TEST_F(DocumentTest, MemoryEstimateCountsThePlanesAlreadyHeld)
{
    // 100 x 100 needs 120000 + 1 MiB; with nothing held it must be strictly below the free memory.
    freeMemory = 120000 + 1048576;
    // Free memory equal to the need fails; one byte more passes.
    EXPECT_FALSE(doc.checkMemoryFor(100, 100));
    freeMemory += 1;
    EXPECT_TRUE(doc.checkMemoryFor(100, 100));
    startWithImage(100, 100); // holds 12 bytes per pixel plus row padding
    freeMemory = 1048577;
    // With 100 x 100 planes already held, the same size needs only 1 MiB + 1 free, since the held
    // planes count toward the estimate.
    EXPECT_TRUE(doc.checkMemoryFor(100, 100));
    // 32767 * 32767 * 12 is about 1.29e10, beyond 32 bits; the estimate still refuses it.
    EXPECT_FALSE(doc.checkMemoryFor(32767, 32767)) << "no 32-bit overflow";
}

TEST_F(DocumentTest, PlanesThatCannotBeAllocatedLeaveNoImage)
{
    startWithImage(3, 3);
    // The image fits but the selection plane does not.
    setHeapRefusal([](uint64_t n) { return n == 12; });
    dialogAnswer = CPnixDoc::NewImageChoice { 4, 3, 0, "" }; // selection: 3 rows of 4 bytes
    // OnNewDocument still returns true, but the document ends in the no-image state without stroke
    // planes.
    EXPECT_TRUE(doc.OnNewDocument({}));
    EXPECT_TRUE(doc.hasNoImage());
    EXPECT_TRUE(doc.image().isEmpty());
    EXPECT_TRUE(doc.strokeBase().isEmpty());
}

TEST_F(DocumentTest, OpensAnImageFileByExtensionIgnoringCase)
{
    // An upper-case extension still maps to the .bmp codec.
    std::string path = file("grey.BMP", { 2, 1, 77, 200 });
    MemoryBlock paths;
    ASSERT_TRUE(paths.allocate(56));
    // A path block set before the open must be gone after it.
    doc.setPathBlock(paths);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_FALSE(doc.hasNoImage());
    EXPECT_TRUE(doc.pathBlock().isEmpty()) << "an opened image has no paths";
    const uint8_t* p = doc.image().pixel(0, 0);
    // Grey 77 fills the first three bytes, and byte 4 is 255, unlike a new document's 0.
    EXPECT_EQ((std::vector<int> { p[0], p[1], p[2], p[3], p[4] }), (std::vector<int> { 77, 77, 77, 0, 255 }));
    EXPECT_EQ(doc.selection().size(), (Point { 2, 1 }));
    EXPECT_EQ(doc.pathName(), path);
}

TEST_F(DocumentTest, RefusesUnsupportedAndUnreadableFiles)
{
    startWithImage(2, 2);
    // No codec handles .rle, so the open is refused with kUnsupportedImageFormat.
    std::string rle = file("picture.rle", { 1, 1, 0 });
    EXPECT_FALSE(doc.OnOpenDocument(rle));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kUnsupportedImageFormat);
    // rfind(rle, 0) == 0 holds only when the text begins with the path.
    EXPECT_EQ(services.messages.shown[0].text.rfind(rle, 0), 0u) << "the path comes first";

    // 3 bytes where 2 + 81 are needed, so decode fails.
    std::string broken = file("broken.bmp", { 9, 9, 1 });
    EXPECT_FALSE(doc.OnOpenDocument(broken));
    EXPECT_FALSE(doc.OnOpenDocument((dir / "missing.bmp").string()));
    // The broken and the missing file together add one message.
    EXPECT_EQ(services.messages.shown.size(), 2u) << "a missing file shows the system error";
    EXPECT_EQ(doc.image().size(), (Point { 2, 2 })) << "a failed open keeps the document";
}

TEST_F(DocumentTest, SavesThroughTheCodecAndClearsTheModifiedFlag)
{
    startWithImage(3, 2);
    doc.setModified(true);
    std::string path = (dir / "out.bmp").string();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_FALSE(doc.isModified());
    std::ifstream in(path, std::ios::binary);
    // The two size bytes that the codec writes.
    EXPECT_EQ(in.get(), 3);
    EXPECT_EQ(in.get(), 2);
}

TEST_F(DocumentTest, FailedOrDeclinedSavesTouchNoFile)
{
    startWithImage(3, 2);
    doc.setModified(true);
    std::string jpg = file("old.jpg", { 1, 2, 3 });
    // No codec handles .jpg, so the existing file keeps its 3 bytes.
    EXPECT_FALSE(doc.OnSaveDocument(jpg));
    EXPECT_EQ(fs::file_size(jpg), 3u);

    // Declining the foreign-save question must leave the old .bmp untouched and the document
    // modified.
    continueForeignSave = false;
    std::string bmp = file("old.bmp", { 4, 5, 6, 7 });
    EXPECT_FALSE(doc.OnSaveDocument(bmp));
    EXPECT_EQ(fs::file_size(bmp), 4u);
    EXPECT_TRUE(doc.isModified());
    // Only old.jpg and old.bmp remain in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary left";
}

TEST_F(DocumentTest, AChangedLightKeepsTheDocumentModifiedUntilSavedOrReplaced)
{
    // A light change has no undo entry: the history reaching its clean state (which tells the
    // document "not modified") must not make the change look saved.
    startWithImage(3, 2);
    // Applying even an unchanged light marks the document modified.
    doc.applyLight(doc.lightSettings());
    EXPECT_TRUE(doc.isModified());
    doc.setModified(true);
    doc.setModified(false); // what undo back to the clean state reports
    EXPECT_TRUE(doc.isModified());
    // Saving clears the flag, light change included.
    ASSERT_TRUE(doc.OnSaveDocument((dir / "out.bmp").string()));
    EXPECT_FALSE(doc.isModified());

    // Marking a light change counts as a modification until a new document or close.
    doc.markLightChanged(); // a light file was read into the document
    EXPECT_TRUE(doc.isModified());
    dialogAnswer = CPnixDoc::NewImageChoice { 3, 2, 0, "" };
    ASSERT_TRUE(doc.OnNewDocument({}));
    EXPECT_FALSE(doc.isModified()) << "a new document starts unmodified";
    doc.markLightChanged();
    doc.close();
    EXPECT_FALSE(doc.isModified());
}

TEST_F(DocumentTest, CloseEntersTheNoImageState)
{
    startWithImage(3, 2);
    doc.setModified(true);
    doc.close();
    EXPECT_TRUE(doc.hasNoImage());
    EXPECT_FALSE(doc.isModified());
    EXPECT_TRUE(doc.selection().isEmpty());
    EXPECT_TRUE(doc.strokeMask().isEmpty());
}

TEST(DocumentSaveCommand, SavesInPlaceOnlyForFormatsThatKeepEverything)
{
    // .pnx, .tif and .tiff, in any case, can be saved in place; .bmp, an empty path and the
    // no-image name "Nothing" need a new name.
    const std::pair<const char*, bool> cases[] = {
        { "a.pnx", false },
        { "a.TIF", false },
        { "a.tiff", false },
        { "a.bmp", true },
        { "", true },
        { "Nothing", true },
    };
    for (auto [path, needsName] : cases)
        EXPECT_EQ(CPnixDoc::saveNeedsNewName(path), needsName) << path;
}

} // namespace
} // namespace pnix
