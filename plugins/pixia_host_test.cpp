/*
 * Tests the filter host with fake libraries built from this file's functions and with filters
 * built for the tests. FakeLibraries maps paths to symbol tables and counts opens and closes. The
 * fake FilterGetTitle, FilterOption and FilterProc read their plan from the global g_fake and
 * record what they saw there; each case resets it before runPixiaFilter and checks it afterwards.
 * Every case runs on a fresh 6×4 patterned image whose strokeBase is the untouched copy, with
 * recording services catching messages. Further tests cover the folder rule, bottom-up row order,
 * blending, and runs through the canvas model with undo, redo, repeat and a floating picture.
 */
#include "canvas/canvas_model.h"
#include "core/channel_image_test_util.h"
#include "document/document.h"
#include "platform/recording_services.h"
#include "plugins/pixia_host.h"
#include "plugins/plugin_filters.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <map>

namespace pnix {
namespace {

using test::bytesOf;
using test::randomImage;

// Folder of the filters built for these tests, given as a compile definition.
const std::string kPlugins = PNIX_TEST_PLUGIN_DIR;

// Libraries made of this test's own functions, by path.
class FakeLibraries final : public platform::LibraryLoader {
public:
    // Path to symbol name to function; a library's handle is the address of its inner map.
    std::map<std::string, std::map<std::string, void*>> libraries;
    int opened = 0;
    int closed = 0;

    // Unknown paths fail without counting, so a missing library needs no close and opened can
    // still equal closed at the end.
    void* open(const std::string& path) override
    {
        auto it = libraries.find(path);
        if (it == libraries.end())
            return nullptr;
        ++opened;
        return &it->second;
    }
    void* symbol(void* library, const char* name) override
    {
        auto& symbols = *static_cast<std::map<std::string, void*>*>(library);
        auto it = symbols.find(name);
        return it == symbols.end() ? nullptr : it->second;
    }
    void close(void*) override { ++closed; }
    std::string errorText() override { return "not there"; }
};

// What the fake filters saw and will do, reset by each case.
struct FakeFilter {
    // 12 is at least 10, so by default the host takes the line-callback path.
    int32_t version = 12;
    int32_t options = 0;
    int optionCalls = 0;
    int32_t optionResult = 1;
    int32_t procResult = 1;
    std::string folder;
    std::vector<uint8_t> firstLine; // read line 0, columns 0..width-1
    std::vector<uint8_t> firstAlpha;
    // Writes, as (y, x0, x1, bytes).
    struct Write {
        int32_t y, x0, x1;
        std::vector<uint8_t> bytes;
        bool alpha = false;
    };
    std::vector<Write> writes;
    PnixFilterImage image {};
};
// Global because the fake entry points are plain function pointers with no context argument.
FakeFilter g_fake;

void fakeTitle(PnixWindow*, char* title, int32_t* options, int32_t* version)
{
    // The host's title buffer is 256 bytes, so this short name fits.
    std::strcpy(title, "Fake");
    *options = g_fake.options;
    *version = g_fake.version;
}

int32_t fakeOption(PnixWindow*, const char*, int32_t)
{
    ++g_fake.optionCalls;
    return g_fake.optionResult;
}

int32_t fakeProc(PnixWindow*, PnixFilterImage* image, PnixLineTable* write, PnixLineTable* read,
    const char* folder, int32_t)
{
    g_fake.image = *image;
    g_fake.folder = folder;
    g_fake.firstLine.assign(size_t(image->width) * 3, 0);
    PNIX_LINE(read)(0, 0, image->width - 1, g_fake.firstLine.data());
    g_fake.firstAlpha.assign(size_t(image->width), 0);
    PNIX_ALPHA_LINE(read)(0, 0, image->width - 1, g_fake.firstAlpha.data());
    // Slot 2 of the read table must answer 1 and slot 3 must be empty.
    EXPECT_EQ(reinterpret_cast<int32_t (*)()>(read->slot[2])(), 1);
    EXPECT_EQ(read->slot[3], nullptr);
    for (FakeFilter::Write& w : g_fake.writes)
        (w.alpha ? PNIX_ALPHA_LINE(write) : PNIX_LINE(write))(w.y, w.x0, w.x1, w.bytes.data());
    return g_fake.procResult;
}

// A plain 5-channel image of w x h whose pixel (x, y) is B = x, G = y, R = 100 + x, H = 7, A = 255.
ChannelImage patterned(int w, int h)
{
    ChannelImage image;
    EXPECT_TRUE(image.allocate(w, h, MASK_FULL));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Addressed through stride, which may exceed 5·w.
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride() + x * 5;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(100 + x);
            p[3] = 7;
            p[4] = 255;
        }
    return image;
}

const uint8_t* pixelOf(const ChannelImage& image, int x, int y)
{
    return image.pixel(x, y);
}

TEST(PixiaHost, HostEdgeCases)
{
    // a.so has all three entry points, b.so the same table under a path whose grandparent folder
    // is named filter, noproc.so only FilterGetTitle.
    FakeLibraries fakes;
    fakes.libraries["/fake/a.so"] = { { "FilterGetTitle", reinterpret_cast<void*>(&fakeTitle) },
        { "FilterOption", reinterpret_cast<void*>(&fakeOption) },
        { "FilterProc", reinterpret_cast<void*>(&fakeProc) } };
    fakes.libraries["/fake/filter/sub/b.so"] = fakes.libraries["/fake/a.so"];
    fakes.libraries["/fake/noproc.so"] = { { "FilterGetTitle", reinterpret_cast<void*>(&fakeTitle) } };

    struct Case {
        const char* what;
        std::string file = "/fake/a.so";
        int mask = 7;
        bool repeat = false;
        std::optional<Rect> rect = std::nullopt; // a selection of 255 over this rectangle
        int32_t titleValue = 0; // the entry's options flag from the search
        std::function<void()> setUp = [] {};
        std::function<void(const ChannelImage& before, const ChannelImage& after, bool ok)> check;
        // The string id the run must show, 0 when it must show none.
        int message = 0;
    };
    const Case cases[] = {
        { .what = "red alone reads (R, R, R) and stores the mean",
            .mask = 4,
            .setUp =
                [] {
                    // The mean (10+20+30)/3 = 20 goes into red only; the read line holds each
                    // pixel's red three times, 100 for x 0 and 101 for x 1.
                    g_fake.writes = { { 0, 0, 0, { 10, 20, 30 } } };
                },
            .check =
                [](const ChannelImage& before, const ChannelImage& after, bool ok) {
                    EXPECT_TRUE(ok);
                    EXPECT_EQ(std::vector<uint8_t>(g_fake.firstLine.begin(), g_fake.firstLine.begin() + 6),
                        (std::vector<uint8_t> { 100, 100, 100, 101, 101, 101 }));
                    EXPECT_EQ(g_fake.firstAlpha[0], 255); // one channel: opaque alpha lines
                    const uint8_t* p = pixelOf(after, 0, 0);
                    EXPECT_EQ(p[2], 20);
                    EXPECT_EQ(p[0], pixelOf(before, 0, 0)[0]);
                    EXPECT_EQ(p[1], pixelOf(before, 0, 0)[1]);
                } },
        { .what = "colour reads blue, green, red and its alpha",
            .mask = 23,
            .setUp =
                [] {
                    // With mask 23 pixel (2, 1) gets blue 1, green 2, red 3 and alpha 9, and keeps
                    // height 7. Bytes 3 to 5 of the first read line are pixel (1, 0): B 1, G 0, R
                    // 101.
                    g_fake.writes = { { 1, 2, 2, { 1, 2, 3 } }, { 1, 2, 2, { 9 }, true } };
                },
            .check =
                [](const ChannelImage&, const ChannelImage& after, bool ok) {
                    EXPECT_TRUE(ok);
                    EXPECT_EQ(
                        std::vector<uint8_t>(g_fake.firstLine.begin() + 3, g_fake.firstLine.begin() + 6),
                        (std::vector<uint8_t> { 1, 0, 101 }));
                    EXPECT_EQ(g_fake.image.bitsPerPixel, 24);
                    const uint8_t* p = pixelOf(after, 2, 1);
                    // Alpha selected and no selection: no blend, the alpha written stays.
                    EXPECT_EQ(std::vector<uint8_t>(p, p + 5), (std::vector<uint8_t> { 1, 2, 3, 7, 9 }));
                } },
        { .what = "alpha not selected: the old alpha comes back",
            .mask = 7,
            .setUp =
                [] {
                    // Mode 7 accepts the alpha write of 9, but without bit 16 the blend puts the
                    // old 255 back.
                    g_fake.writes = { { 0, 0, 0, { 1, 2, 3 } }, { 0, 0, 0, { 9 }, true } };
                },
            .check =
                [](const ChannelImage&, const ChannelImage& after, bool ok) {
                    EXPECT_TRUE(ok);
                    const uint8_t* p = pixelOf(after, 0, 0);
                    EXPECT_EQ(std::vector<uint8_t>(p, p + 5), (std::vector<uint8_t> { 1, 2, 3, 7, 255 }));
                } },
        { .what = "height alone stores the mean into the height",
            .mask = 8,
            .setUp =
                [] {
                    // The read shows the height 7; the write stores (30+60+90)/3 = 60.
                    g_fake.writes = { { 0, 0, 0, { 30, 60, 90 } } };
                },
            .check =
                [](const ChannelImage&, const ChannelImage& after, bool ok) {
                    EXPECT_TRUE(ok);
                    EXPECT_EQ(g_fake.firstLine[0], 7);
                    EXPECT_EQ(pixelOf(after, 0, 0)[3], 60);
                } },
        { .what = "coordinates are added in 64 bits and clipped",
            .rect = Rect { 2, 1, 6, 4 },
            .setUp =
                [] {
                    std::vector<uint8_t> wide(3 * 8, 50);
                    // Beyond the right edge once added to the origin (a 32-bit sum would wrap).
                    g_fake.writes = { { 0, INT32_MAX - 1, INT32_MAX, wide },
                        { 0, INT32_MIN, INT32_MIN + 1, wide }, { 1, 3, 2, wide }, { -2, 0, 3, wide },
                        { INT32_MAX, 0, 3, wide }, { 2, -5, 1, wide } };
                },
            .check =
                [](const ChannelImage& before, const ChannelImage& after, bool ok) {
                    EXPECT_TRUE(ok);
                    // Only row 2 from x = -5 lands: columns 0 and 1 of the rectangle from buffer
                    // position 5 on.
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 6; ++x) {
                            const bool written = y == 3 && (x == 2 || x == 3);
                            EXPECT_EQ(pixelOf(after, x, y)[0], written ? 50 : pixelOf(before, x, y)[0])
                                << x << "," << y;
                        }
                    // Line 0 of the rectangle is image row 1 from column 2.
                    EXPECT_EQ(g_fake.firstLine[0], 2);
                    EXPECT_EQ(g_fake.firstLine[1], 1);
                    // The line image is the rectangle's size: 6 - 2 wide, 4 - 1 high.
                    EXPECT_EQ(g_fake.image.width, 4);
                    EXPECT_EQ(g_fake.image.height, 3);
                } },
        { .what = "two channels are refused with 61331",
            .mask = 3,
            .check =
                [](const ChannelImage& before, const ChannelImage& after, bool ok) {
                    // Mask 3, blue and green together, is refused before any library is opened.
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(bytesOf(before), bytesOf(after));
                },
            .message = kPixiaChannelMessage },
        { .what = "blue alone runs though the menu does not offer it",
            .mask = 1,
            .check = [](const ChannelImage&, const ChannelImage&, bool ok) { EXPECT_TRUE(ok); } },
        { .what = "a missing library gives 61332 with its path",
            .file = "/fake/missing.so",
            .check =
                [](const ChannelImage& before, const ChannelImage& after, bool ok) {
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(bytesOf(before), bytesOf(after));
                },
            .message = kPixiaLoadMessage },
        { .what = "FilterProc 0 leaves every byte, says nothing",
            .setUp =
                [] {
                    // The writes happen and FilterProc then returns 0; copyBaseBack must undo
                    // them, and no message appears.
                    g_fake.procResult = 0;
                    g_fake.writes = { { 0, 0, 3, std::vector<uint8_t>(12, 0) } };
                },
            .check =
                [](const ChannelImage& before, const ChannelImage& after, bool ok) {
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(bytesOf(before), bytesOf(after));
                } },
        { .what = "no FilterProc",
            .file = "/fake/noproc.so",
            .check =
                [](const ChannelImage& before, const ChannelImage& after, bool ok) {
                    // noproc.so loads and gives a title but has no FilterProc: false, with no
                    // message.
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(bytesOf(before), bytesOf(after));
                } },
        { .what = "options: FilterOption is asked first",
            .titleValue = 1,
            .check =
                [](const ChannelImage&, const ChannelImage&, bool ok) {
                    EXPECT_TRUE(ok);
                    // A nonzero titleValue makes the host ask FilterOption once.
                    EXPECT_EQ(g_fake.optionCalls, 1);
                } },
        { .what = "a repeat never calls FilterOption",
            .repeat = true,
            .titleValue = 1,
            .check =
                [](const ChannelImage&, const ChannelImage&, bool ok) {
                    EXPECT_TRUE(ok);
                    EXPECT_EQ(g_fake.optionCalls, 0);
                } },
        { .what = "a cancelled FilterOption changes nothing",
            .titleValue = 1,
            .setUp =
                [] {
                    // FilterOption answers 0, so FilterProc never runs: its planned writes don't
                    // happen and no folder is recorded.
                    g_fake.optionResult = 0;
                    g_fake.writes = { { 0, 0, 3, std::vector<uint8_t>(12, 0) } };
                },
            .check =
                [](const ChannelImage& before, const ChannelImage& after, bool ok) {
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(bytesOf(before), bytesOf(after));
                    EXPECT_TRUE(g_fake.folder.empty());
                } },
        { .what = "a filter elsewhere gets the Preset folder with its slash",
            .check = [](const ChannelImage&, const ChannelImage&,
                         bool) { EXPECT_EQ(g_fake.folder, "/pre/Preset/"); } },
        { .what = "a filter in a folder under one named filter gets its own folder",
            .file = "/fake/filter/sub/b.so",
            .check = [](const ChannelImage&, const ChannelImage&,
                         bool) { EXPECT_EQ(g_fake.folder, "/fake/filter/sub"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset so no case's plan or record reaches the next one.
        g_fake = {};
        c.setUp();
        platform::ScopedRecordingServices services;
        const ChannelImage before = patterned(6, 4);
        ChannelImage image = before;
        ChannelImage selection;
        // strokeBase is `before` itself, the image as it was.
        PixiaRunTarget target { image.mutableView(), before.view(), {}, c.rect };
        if (c.rect) {
            ASSERT_TRUE(selection.allocate(6, 4, MASK_GREY));
            for (int y = c.rect->top; y < c.rect->bottom; ++y)
                for (int x = c.rect->left; x < c.rect->right; ++x)
                    selection.mutableBits()[y * selection.stride() + x] = 255;
            target.selection = selection.view();
        }
        // The preset folder is given without its slash so that the added one can be checked.
        PixiaHostEnvironment env { &fakes, nullptr, "/pre/Preset" };
        // The fourth entry field is the titleValue that decides whether FilterOption is asked.
        const bool ok
            = runPixiaFilter({ c.file, "Cat", "Fake", c.titleValue }, c.mask, c.repeat, target, env);
        c.check(before, image, ok);
        if (c.message) {
            // Exactly one message with the expected id; the load message must also name the path.
            ASSERT_EQ(services.messages.shown.size(), 1u);
            EXPECT_EQ(services.messages.shown[0].stringId, c.message);
            if (c.message == kPixiaLoadMessage) {
                EXPECT_NE(services.messages.shown[0].text.find(c.file), std::string::npos);
            }
        } else {
            EXPECT_TRUE(services.messages.shown.empty());
        }
    }
    // Every open of a fake library was matched by a close over all cases, the failing ones
    // included.
    EXPECT_EQ(fakes.opened, fakes.closed);
}

TEST(PixiaHost, FilterFolderRule)
{
    struct Case {
        std::string file, expected;
    };
    // Only a parent folder named filter, in any case, keeps the file's own folder; "filters", a
    // file directly in "filter", a bare name and a root file all get "/p" with its slash added.
    const Case cases[] = {
        { "/a/filter/x/f.so", "/a/filter/x" },
        { "/a/FILTER/x/f.so", "/a/FILTER/x" },
        { "/a/filter/f.so", "/p/" }, // its own folder is "filter", its parent is not
        { "/a/filters/x/f.so", "/p/" },
        { "f.so", "/p/" },
        { "/f.so", "/p/" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixiaFilterFolder(c.file, "/p"), c.expected) << c.file;
}

TEST(PixiaHost, BuiltFiltersRowOrderTallImagesAndSelections)
{
    platform::ScopedRecordingServices services;
    // Version 5 on a 3-pixel-wide selection: the bitmap's first row is the selection's bottom row
    // (rows5 writes 10 · bitmap row), with rows of 12 bytes.
    ChannelImage before = patterned(8, 6);
    ChannelImage image = before;
    ChannelImage selection;
    ASSERT_TRUE(selection.allocate(8, 6, MASK_GREY));
    // Selection of 255 over columns 2 to 4 and rows 1 to 4, matching the bounds below.
    for (int y = 1; y < 5; ++y)
        for (int x = 2; x < 5; ++x)
            selection.mutableBits()[y * selection.stride() + x] = 255;
    PixiaRunTarget target { image.mutableView(), before.view(), selection.view(), Rect { 2, 1, 5, 5 } };
    // Null libraries: the system loader opens the built files.
    PixiaHostEnvironment env { nullptr, nullptr, "/p/" };
    Rect changed;
    ASSERT_TRUE(runPixiaFilter({ kPlugins + "/search/Effects/rows5.so", "Effects", "Row order", 0 }, 7, false,
        target, env, &changed));
    EXPECT_EQ(changed, (Rect { 2, 1, 5, 5 }));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 5;
            // With h 4, image row y is line y - 1 and so bitmap row 4 - y: blue becomes 30 at row
            // 1 and 0 at row 4. Selection and opacity 255 give w 255, so the filtered value
            // stands.
            const uint8_t expected = inside ? uint8_t(10 * (4 - y)) : pixelOf(before, x, y)[0];
            EXPECT_EQ(pixelOf(image, x, y)[0], expected) << x << "," << y;
        }

    // A tall image: every row of the rectangle is read and written.
    before = patterned(3, 40);
    image = before;
    // No selection and mask 7: opacity 255 gives w 255, so the inverted bytes stand.
    PixiaRunTarget tall { image.mutableView(), before.view(), {}, std::nullopt };
    ASSERT_TRUE(runPixiaFilter(
        { kPlugins + "/search/Effects/invert12.so", "Effects", "Invert", 0 }, 7, false, tall, env));
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(pixelOf(image, 2, y)[1], 255 - y) << y;
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST(PixiaHost, BlendWeighsBySelectionAndOldOpacity)
{
    // One pixel per case: selection s, old alpha a, old value 0, filtered 255 (invert12).
    struct Case {
        uint8_t selection, alpha;
        int mask;
        uint8_t blue, outAlpha;
    };
    // {255, 51} gives w 51 and the old alpha 51 back; {0, 255} gives w 0, so blue stays 0; {128,
    // 255, 23} still blends because there is a selection, with restoreAlpha off.
    const Case cases[] = {
        { 255, 255, 7, 255, 255 }, { 128, 255, 7, 128, 255 }, // w = 128: (127 · 0 + 128 · 255) / 255
        { 255, 51, 7, 51, 51 }, // the old opacity weighs too, and comes back
        { 0, 255, 7, 0, 255 }, { 128, 255, 23, 128, 255 }, // alpha selected: invert12 writes no alpha
    };
    for (const Case& c : cases) {
        ChannelImage before;
        ASSERT_TRUE(before.allocate(1, 1, MASK_FULL));
        // All five bytes start at 0, then the case's opacity is set.
        std::memset(before.mutableBits(), 0, 5);
        before.mutableBits()[4] = c.alpha;
        ChannelImage image = before, selection;
        ASSERT_TRUE(selection.allocate(1, 1, MASK_GREY));
        selection.mutableBits()[0] = c.selection;
        PixiaRunTarget target { image.mutableView(), before.view(), selection.view(), Rect { 0, 0, 1, 1 } };
        ASSERT_TRUE(runPixiaFilter({ kPlugins + "/search/Effects/invert12.so", "E", "I", 0 }, c.mask, false,
            target, { nullptr, nullptr, "/p/" }));
        EXPECT_EQ(image.bits()[0], c.blue) << int(c.selection) << " " << int(c.alpha);
        EXPECT_EQ(image.bits()[4], c.outAlpha);
    }
}

// The program's way: a run through the canvas model is one undo step.
class PluginRunTest : public testing::Test {
protected:
    PluginRunTest()
    {
        doc.setHistory(&history);
        // The history's modified state drives the document's flag, which the undo test checks.
        history.setModifiedListener([this](bool modified) { doc.setModified(modified); });
        EXPECT_TRUE(doc.allocatePlanes(9, 7));
        doc.leaveNoImageState();
        // Opaque, so that the colour's blend is the filter's result itself.
        doc.image() = randomImage(9, 7, MASK_FULL, 3);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                doc.image().mutableBits()[y * doc.image().stride() + x * 5 + 4] = 255;
        model.initialUpdate();
        history.reset();
        PluginList list;
        // Entry 0 has titleValue 0, so no FilterOption; entry 1 has 1, so its first run asks it.
        list.pixia = { { kPlugins + "/search/Effects/invert12.so", "Effects", "Invert", 0 },
            { kPlugins + "/search/Tests/option_count.so", "Tests", "Counted", 1 } };
        filters.setList(list);
    }
    platform::ScopedRecordingServices services;
    History history;
    CPnixDoc doc;
    CanvasModel model { doc, history };
    PluginFilters filters;
};

TEST_F(PluginRunTest, UndoRestoresEveryByteAndRedoReproducesThem)
{
    model.selection().selectRect(Rect { 2, 1, 6, 5 });
    history.reset();
    const auto before = bytesOf(doc.image());
    // Runs entry 0, the invert filter, in colour mode over the selected rectangle.
    ASSERT_TRUE(filters.run(0, 7, false, doc, model));
    const auto after = bytesOf(doc.image());
    EXPECT_NE(before, after);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(filters.lastRun(), 0);
    // Undo must restore every byte of the image, redo reproduce the filtered bytes exactly.
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(bytesOf(doc.image()), before);
    ASSERT_TRUE(model.redo());
    EXPECT_EQ(bytesOf(doc.image()), after);
    // A repeat inverts back; strokeBase follows each step.
    ASSERT_TRUE(filters.repeat(7, doc, model));
    EXPECT_EQ(bytesOf(doc.image()), before);
    // After the repeat the stroke base matches the image, so a further run reads the current
    // picture.
    EXPECT_EQ(bytesOf(doc.strokeBase()), bytesOf(doc.image()));
}

TEST_F(PluginRunTest, RepeatSkipsOptionsAndIndexesBeyondTheListsDoNothing)
{
    // Kept loaded, so that its counter lives across the host's loads.
    void* held = dlopen((kPlugins + "/search/Tests/option_count.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(held);
    // The test library exports its FilterOption count and the last folder it was given.
    auto* calls = static_cast<int32_t*>(dlsym(held, "pnixTestOptionCalls"));
    const char* folder = static_cast<const char*>(dlsym(held, "pnixTestFolder"));
    ASSERT_TRUE(calls && folder);
    *calls = 0;
    // Entry 1 on height alone (mask 8): its first run asks FilterOption once, the repeat does not
    // ask again.
    ASSERT_TRUE(filters.run(1, 8, false, doc, model));
    EXPECT_EQ(*calls, 1);
    ASSERT_TRUE(filters.repeat(8, doc, model));
    EXPECT_EQ(*calls, 1);
    // Outside a "filter" folder: the Preset folder beside the program, with its slash.
    EXPECT_EQ(std::string(folder).back(), '/');
    dlclose(held);

    const auto before = bytesOf(doc.image());
    // Index 2 is past the two entries and -1 before them; neither run changes the image.
    EXPECT_FALSE(filters.run(2, 7, false, doc, model));
    EXPECT_FALSE(filters.run(-1, 7, false, doc, model));
    // A new list forgets the last run, so a repeat cannot run another filter.
    filters.setList({});
    EXPECT_FALSE(filters.canRepeat());
    EXPECT_FALSE(filters.repeat(7, doc, model));
    EXPECT_EQ(bytesOf(doc.image()), before);
}

TEST_F(PluginRunTest, AFloatingPictureRefusesFilters)
{
    PastedPicture p;
    p.picture = randomImage(3, 3, MASK_FULL, 9);
    p.mask = randomImage(3, 3, MASK_GREY, 10);
    // With a floating picture in place, a filter run is refused with kFloatingFilterMessage and
    // the image stays as it was.
    ASSERT_TRUE(model.floating().createFloat(PASTE_IMAGE, std::move(p)));
    const auto before = bytesOf(doc.image());
    EXPECT_FALSE(filters.run(0, 7, false, doc, model));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, kFloatingFilterMessage);
    EXPECT_EQ(bytesOf(doc.image()), before);
}

} // namespace
} // namespace pnix
