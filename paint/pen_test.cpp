/*
 * Tests Pen end to end: fields that start unset and take defaults, records read as little-endian
 * (tag, value) pairs with limits applied, and records written and read back. A Pen builds a
 * profile of side 4 × size + 3 into a reusable PenTips, and buildTips derives from it sixteen
 * phase tips of size × size bytes, optionally drawing one into a 64 × 64 preview. Bitmap pens read
 * their image through a small codec that the fixture registers; they take their size from the
 * image and report oversized images through the recording services. Thumbnails are checked against
 * a relief rendered and composited by hand, and copyFrom against the fields it copies.
 */
#include "core/byte_io.h"
#include "core/channel_convert.h"
#include "core/image_files.h"
#include "paint/paint_test_util.h"
#include "paint/pen.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"
#include "shading/light_settings.h"
#include "shading/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace pnix {
namespace {

namespace fs = std::filesystem;
using V = std::vector<int>;

// A light reset to its defaults and normalised, shared by buildThumbnail and copyFrom so the
// expected and the built thumbnails are shaded alike.
LightSettings testLight()
{
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    return light;
}

// Sets only the four fields a pattern test varies; applyDefaults keeps fields already set and
// fills the other five, so a pen built here has spacing 20, fade count 2, overlap mode 0, type 0
// and fade 0.
Pen patternPen(int size, EdgeShape shape, int ratio, int density)
{
    Pen pen;
    pen.size = size;
    pen.edgeShape = int32_t(shape);
    pen.edgeRatio = ratio;
    pen.density = density;
    pen.applyDefaults();
    return pen;
}

// Copies the size × size bytes of phase (px, py) in row order; for a size 3 pen that is nine
// values, the layout of each TipCase's expected list.
V tipValues(const PenTips& tips, int px, int py)
{
    const uint8_t* t = tips.tip(px, py);
    return V(t, t + tips.size * tips.size);
}

// --- defaults and limits ----------------------------------------------------------------------------

TEST(PenFields, AFreshPenIsUnsetAndTakesItsDefaults)
{
    // Every one of the nine fields starts at -1, which applyDefaults reads as unset.
    Pen pen;
    EXPECT_EQ((V { pen.size, pen.density, pen.edgeShape, pen.edgeRatio, pen.spacing, pen.fadeCount,
                  pen.overlapMode, pen.type, pen.fade }),
        V(9, -1));
    // A field set before applyDefaults is kept: density stays 77 while the eight others take their
    // defaults.
    pen.density = 77;
    pen.applyDefaults();
    EXPECT_EQ((V { pen.size, pen.density, pen.edgeShape, pen.edgeRatio, pen.spacing, pen.fadeCount,
                  pen.overlapMode, pen.type, pen.fade }),
        (V { 32, 77, 0, 100, 20, 2, 0, 0, 0 }));
}

// Pen records: (tag, value) pairs closed by tag 1.
std::vector<uint8_t> record(std::initializer_list<std::pair<int32_t, int32_t>> pairs, bool close = true)
{
    // Each number is appended as four little-endian bytes, so tag 2 becomes 02 00 00 00.
    std::vector<uint8_t> bytes;
    auto put = [&bytes](int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    for (auto [tag, value] : pairs) {
        put(tag);
        put(value);
    }
    // Closing appends the (1, 0) pair that ends a record; leaving it off lets a test cut the bytes
    // short or add its own tag 0.
    if (close) {
        put(1);
        put(0);
    }
    return bytes;
}

TEST(PenFields, FieldsReadFromAFileAreLimited)
{
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int32_t, int32_t>> pairs;
        std::function<int(const Pen&)> field;
        int expected;
    };
    auto size = [](const Pen& p) { return p.size; };
    // Pattern sizes are limited to 2..64 but bitmap sizes to 0..64, and a type given after the
    // size still picks the bitmap limit, so limits are applied once the whole record is read.
    // Density, spacing, fade count, edge ratio and fade are clamped to 1..255, 1..2000, 1..500,
    // 0..100 and 0..1; an edge shape of 6 or -2, an overlap mode of 4 or a type of 2 goes to 0
    // instead of to the nearest limit.
    const Case cases[] = {
        { "pattern size 0", { { 2, 0 } }, size, 2 },
        { "pattern size 1", { { 2, 1 } }, size, 2 },
        { "pattern size 1000", { { 2, 1000 } }, size, 64 },
        { "bitmap size 0", { { 7, 1 }, { 2, 0 } }, size, 0 },
        { "bitmap size -5 (type after size)", { { 2, -5 }, { 7, 1 } }, size, 0 },
        { "bitmap size 65", { { 7, 1 }, { 2, 65 } }, size, 64 },
        { "density 0", { { 3, 0 } }, [](const Pen& p) { return p.density; }, 1 },
        { "density 256", { { 3, 256 } }, [](const Pen& p) { return p.density; }, 255 },
        { "spacing 0", { { 6, 0 } }, [](const Pen& p) { return p.spacing; }, 1 },
        { "spacing 2001", { { 6, 2001 } }, [](const Pen& p) { return p.spacing; }, 2000 },
        { "fade count 0", { { 9, 0 } }, [](const Pen& p) { return p.fadeCount; }, 1 },
        { "fade count 501", { { 9, 501 } }, [](const Pen& p) { return p.fadeCount; }, 500 },
        { "edge ratio -3", { { 5, -3 } }, [](const Pen& p) { return p.edgeRatio; }, 0 },
        { "edge ratio 101", { { 5, 101 } }, [](const Pen& p) { return p.edgeRatio; }, 100 },
        { "edge shape 6", { { 4, 6 } }, [](const Pen& p) { return p.edgeShape; }, 0 },
        { "edge shape -2", { { 4, -2 } }, [](const Pen& p) { return p.edgeShape; }, 0 },
        { "edge shape 5", { { 4, 5 } }, [](const Pen& p) { return p.edgeShape; }, 5 },
        { "overlap mode 4", { { 10, 4 } }, [](const Pen& p) { return p.overlapMode; }, 0 },
        { "overlap mode 3", { { 10, 3 } }, [](const Pen& p) { return p.overlapMode; }, 3 },
        { "type 2", { { 7, 2 } }, [](const Pen& p) { return p.type; }, 0 },
        { "fade 9", { { 8, 9 } }, [](const Pen& p) { return p.fade; }, 1 },
        { "fade -4", { { 8, -4 } }, [](const Pen& p) { return p.fade; }, 0 },
    };
    // Each case reads one closed record into a fresh pen, so only the field under test differs
    // from its default.
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = record(c.pairs);
        MemoryReader in(bytes);
        Pen pen;
        ASSERT_EQ(readPenRecord(in, pen), PenRecordResult::Record) << c.what;
        EXPECT_EQ(c.field(pen), c.expected) << c.what;
    }
}

TEST(PenRecords, ASizeAloneGivesAHemispherePenWithDefaults)
{
    // Every field but the size takes its default, density 255 among them, and with no tag 12 there
    // is no thumbnail.
    const std::vector<uint8_t> bytes = record({ { 2, 10 } });
    MemoryReader in(bytes);
    Pen pen;
    ASSERT_EQ(readPenRecord(in, pen), PenRecordResult::Record);
    EXPECT_EQ((V { pen.size, pen.density, pen.edgeShape, pen.edgeRatio, pen.spacing, pen.fadeCount,
                  pen.overlapMode, pen.type, pen.fade }),
        (V { 10, 255, 0, 100, 20, 2, 0, 0, 0 }));
    EXPECT_TRUE(pen.thumbnail.isEmpty());
}

TEST(PenRecords, ListEndBadTagsAndDamagedRecords)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        PenRecordResult expected;
    };
    std::vector<uint8_t> shortName = record({ { 11, 50 } }, false);
    shortName.insert(shortName.end(), { 'a', 'b', 0 });
    // Tag 0 ends the whole list, not just the record, and tag 13 is a bad tag even though a proper
    // end follows. Running out of bytes anywhere (before tag 1, in the middle of a pair, inside a
    // name of declared length 50 with three bytes left, or in a thumbnail chunk whose length of 5
    // has no bytes behind it) is Damaged, as is a negative name length.
    const Case cases[] = {
        { "tag 0 ends the list", record({ { 2, 10 }, { 0, 0 } }, false), PenRecordResult::ListEnd },
        { "unknown tag", record({ { 2, 10 }, { 13, 0 } }), PenRecordResult::BadTag },
        { "no end tag", record({ { 2, 10 } }, false), PenRecordResult::Damaged },
        { "half a pair", { 2, 0, 0, 0, 10, 0 }, PenRecordResult::Damaged },
        { "name longer than the data", shortName, PenRecordResult::Damaged },
        { "negative name length", record({ { 11, -1 } }), PenRecordResult::Damaged },
        { "broken thumbnail chunk", record({ { 12, 0 }, { 0, 5 } }, false), PenRecordResult::Damaged },
    };
    for (const Case& c : cases) {
        MemoryReader in(c.bytes);
        Pen pen;
        EXPECT_EQ(readPenRecord(in, pen), c.expected) << c.what;
    }
}

TEST(PenRecords, WrittenRecordsReadBack)
{
    // A bitmap pen with every stored field away from its default and a 2 × 1 thumbnail, so each
    // field's round trip shows.
    Pen bitmap;
    bitmap.type = 1;
    bitmap.fileName = "/somewhere/else.bmp";
    bitmap.applyDefaults();
    bitmap.size = 9;
    bitmap.density = 128;
    bitmap.spacing = 7;
    bitmap.fade = 1;
    bitmap.fadeCount = 33;
    bitmap.overlapMode = 3;
    bitmap.thumbnail = test::image(2, 1, MASK_BGR, { 1, 2, 3, 4, 5, 6 });
    Pen pattern = patternPen(17, EdgeShape::Pointed, 45, 200);

    // Three records go into one buffer: the bitmap with and without its thumbnail, and the pattern
    // pen in between.
    VectorWriter out;
    // The third argument is the name stored in the record, not the pen's own fileName; the pen
    // read back gets "else.bmp", not the full path.
    ASSERT_TRUE(writePenRecord(out, bitmap, "else.bmp", true));
    ASSERT_TRUE(writePenRecord(out, pattern, "ignored", true)); // empty thumbnail: not written
    ASSERT_TRUE(writePenRecord(out, bitmap, "else.bmp", false));
    MemoryReader in(out.bytes);
    Pen a, b, c;
    ASSERT_EQ(readPenRecord(in, a), PenRecordResult::Record);
    ASSERT_EQ(readPenRecord(in, b), PenRecordResult::Record);
    ASSERT_EQ(readPenRecord(in, c), PenRecordResult::Record);
    // The three reads use up exactly the bytes written, so no record leaves trailing data or reads
    // into the next.
    EXPECT_EQ(in.remaining(), 0u);
    auto fields = [](const Pen& p) {
        return V { p.size, p.density, p.edgeShape, p.edgeRatio, p.spacing, p.fadeCount, p.overlapMode, p.type,
            p.fade };
    };
    // A bitmap record stores no edge shape or ratio: they come back as defaults.
    EXPECT_EQ(fields(a), (V { 9, 128, 0, 100, 7, 33, 3, 1, 1 }));
    EXPECT_EQ(a.fileName, "else.bmp");
    EXPECT_EQ(test::bytesOf(a.thumbnail), (V { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(fields(b), fields(pattern));
    // The pattern record wrote no name, so b's fileName is empty even though "ignored" was passed.
    EXPECT_TRUE(b.fileName.empty());
    // Writing with the last argument false left the thumbnail out, so c reads back none.
    EXPECT_TRUE(c.thumbnail.isEmpty());
}

// --- pattern profiles and phase tips ------------------------------------------------------------------

TEST(PenProfile, SmallProfilesWrittenOut)
{
    // Allocated once and reused; profileSide is 4 × size + 3, so a size 2 pen uses the first 11 ×
    // 11 = 121 values of profile.
    auto tips = std::make_unique<PenTips>();
    // Diamond, size 2, ratio 50: h = 5, inner = 2, (5 - d) 255 / 3 on the ramp (integer).
    Pen diamond = patternPen(2, EdgeShape::Diamond, 50, 255);
    ASSERT_TRUE(diamond.buildProfile(*tips));
    EXPECT_EQ(tips->profileSide, 11);
    // Centred on cell (5, 5), with d = |i - 5| + |j - 5|: d ≤ 2 gives 255, d = 3 gives (5 - 3) 255
    // / 3 = 170, d = 4 gives 85 and d ≥ 5 gives 0.
    const V diamondProfile = {
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        85,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        85,
        170,
        85,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        85,
        170,
        255,
        170,
        85,
        0,
        0,
        0,
        0,
        0,
        85,
        170,
        255,
        255,
        255,
        170,
        85,
        0,
        0,
        0,
        85,
        170,
        255,
        255,
        255,
        255,
        255,
        170,
        85,
        0,
        0,
        0,
        85,
        170,
        255,
        255,
        255,
        170,
        85,
        0,
        0,
        0,
        0,
        0,
        85,
        170,
        255,
        170,
        85,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        85,
        170,
        85,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        85,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
    };
    EXPECT_EQ(V(tips->profile.begin(), tips->profile.begin() + 121), diamondProfile);
    // Gentle, size 2, ratio 50: g = 2 (r + 3) / 11 around the centre 5.5, zero beyond g = 1.
    Pen gentle = patternPen(2, EdgeShape::Gentle, 50, 255);
    ASSERT_TRUE(gentle.buildProfile(*tips));
    // Unlike the diamond, the gentle profile is centred between cells, so all sixteen cells of the
    // 4 × 4 block at rows and columns 4 to 7 are non-zero and mirror in pairs. Cell (5, 5) has r ≈
    // 0.71 and g ≈ 0.67, the largest value 55; cell (3, 5) has r ≈ 2.55 and g ≈ 1.01, beyond 1, so
    // it is 0.
    V gentleProfile(121, 0);
    for (int i : { 4, 7 })
        for (int j : { 4, 7 })
            gentleProfile[size_t(i * 11 + j)] = 3;
    for (int i : { 5, 6 })
        for (int j : { 5, 6 })
            gentleProfile[size_t(i * 11 + j)] = 55;
    for (auto [i, j] :
        { std::pair { 4, 5 }, { 4, 6 }, { 7, 5 }, { 7, 6 }, { 5, 4 }, { 6, 4 }, { 5, 7 }, { 6, 7 } })
        gentleProfile[size_t(i * 11 + j)] = 15;
    EXPECT_EQ(V(tips->profile.begin(), tips->profile.begin() + 121), gentleProfile);
}

// One phase tip to check: shape is the EdgeShape number, (px, py) the phase in 0..3, and expected
// the size × size bytes in row order.
struct TipCase {
    int shape, size, ratio, density, px, py;
    V expected;
};

// Computed by hand from the profile rules and the 4 x 4 sums (density sum + 2040) / 4080.
const TipCase kTipCases[] = {
    { 0, 3, 60, 255, 0, 0, { 64, 138, 6, 138, 238, 25, 6, 25, 0 } },
    { 0, 3, 60, 255, 2, 1, { 0, 77, 29, 31, 247, 151, 0, 77, 29 } },
    { 0, 3, 60, 255, 3, 3, { 0, 0, 0, 0, 160, 160, 0, 160, 160 } },
    { 0, 2, 100, 128, 1, 1, { 17, 17, 17, 17 } },
    { 0, 2, 0, 200, 2, 2, { 0, 25, 25, 100 } },
    { 1, 3, 60, 255, 0, 0, { 33, 89, 1, 89, 196, 8, 1, 8, 0 } },
    { 1, 3, 60, 255, 2, 1, { 0, 37, 12, 9, 218, 100, 0, 37, 12 } },
    { 1, 3, 60, 255, 3, 3, { 0, 0, 0, 0, 106, 106, 0, 106, 106 } },
    { 1, 2, 100, 128, 1, 1, { 9, 9, 9, 9 } },
    { 1, 2, 0, 200, 2, 2, { 0, 25, 25, 100 } },
    { 2, 3, 60, 255, 0, 0, { 10, 49, 0, 49, 150, 1, 0, 1, 0 } },
    { 2, 3, 60, 255, 2, 1, { 0, 9, 2, 1, 182, 55, 0, 9, 2 } },
    { 2, 3, 60, 255, 3, 3, { 0, 0, 0, 0, 65, 65, 0, 65, 65 } },
    { 2, 2, 100, 128, 1, 1, { 2, 2, 2, 2 } },
    { 2, 2, 0, 200, 2, 2, { 0, 25, 25, 100 } },
    { 3, 3, 60, 255, 0, 0, { 6, 19, 0, 19, 56, 1, 0, 1, 0 } },
    { 3, 3, 60, 255, 2, 1, { 0, 7, 2, 2, 63, 21, 0, 7, 2 } },
    { 3, 3, 60, 255, 3, 3, { 0, 0, 0, 0, 26, 26, 0, 26, 26 } },
    { 3, 2, 100, 128, 1, 1, { 1, 1, 1, 1 } },
    { 3, 2, 0, 200, 2, 2, { 2, 9, 9, 45 } },
    { 4, 3, 60, 255, 0, 0, { 105, 150, 13, 150, 191, 32, 13, 32, 0 } },
    { 4, 3, 60, 255, 2, 1, { 13, 128, 32, 80, 236, 128, 3, 80, 13 } },
    { 4, 3, 60, 255, 3, 3, { 0, 32, 13, 32, 191, 150, 13, 150, 105 } },
    { 4, 2, 100, 128, 1, 1, { 53, 32, 32, 16 } },
    { 4, 2, 0, 200, 2, 2, { 125, 163, 163, 188 } },
    { 5, 3, 60, 255, 0, 0, { 194, 210, 77, 210, 233, 77, 77, 77, 45 } },
    { 5, 3, 60, 255, 2, 1, { 115, 179, 147, 128, 255, 179, 96, 128, 115 } },
    { 5, 3, 60, 255, 3, 3, { 45, 77, 77, 77, 233, 210, 77, 210, 194 } },
    { 5, 2, 100, 128, 1, 1, { 74, 58, 58, 48 } },
    { 5, 2, 0, 200, 2, 2, { 200, 200, 200, 200 } },
};

// One PenTips serves every case, so each buildTips has to replace what the previous pen left;
// tips->size follows the pen's size.
TEST(PenTips, PhaseTipsOfSmallPensForEveryShape)
{
    auto tips = std::make_unique<PenTips>();
    for (const TipCase& c : kTipCases) {
        Pen pen = patternPen(c.size, EdgeShape(c.shape), c.ratio, c.density);
        ASSERT_TRUE(pen.buildTips(*tips));
        EXPECT_EQ(tips->size, c.size);
        EXPECT_EQ(tipValues(*tips, c.px, c.py), c.expected)
            << "shape " << c.shape << " size " << c.size << " ratio " << c.ratio << " density " << c.density
            << " phase " << c.px << "," << c.py;
    }
}

TEST(PenTips, DiamondAndSquareTipsMirrorAcrossPhases)
{
    // Both are centred on a cell, so tip (px, py) mirrored is tip (3 - px, 3 - py).
    auto tips = std::make_unique<PenTips>();
    for (EdgeShape shape : { EdgeShape::Diamond, EdgeShape::Square }) {
        Pen pen = patternPen(7, shape, 70, 201);
        ASSERT_TRUE(pen.buildTips(*tips));
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < 4; ++px) {
                // Reversing the row-order bytes of the opposite phase turns that tip by 180
                // degrees, which is what a mirror through the centre cell gives.
                V mirrored = tipValues(*tips, 3 - px, 3 - py);
                std::reverse(mirrored.begin(), mirrored.end());
                EXPECT_EQ(tipValues(*tips, px, py), mirrored) << px << "," << py;
            }
    }
}

// The default pen has size 32, so the profile side is 4 × 32 + 3 = 131 and its centre cell is 65.
TEST(PenProfile, TheDefaultPen)
{
    auto tips = std::make_unique<PenTips>();
    Pen pen;
    pen.applyDefaults();
    ASSERT_TRUE(pen.buildTips(*tips));
    const int n = tips->profileSide;
    EXPECT_EQ(n, 131);
    // The centre and two diagonal neighbours of it are full, and the four corners are empty.
    for (auto [i, j] : { std::pair { 65, 65 }, { 64, 66 }, { 66, 64 } })
        EXPECT_EQ(tips->profile[size_t(i * n + j)], 255);
    for (auto [i, j] : { std::pair { 0, 0 }, { 0, n - 1 }, { n - 1, 0 }, { n - 1, n - 1 } })
        EXPECT_EQ(tips->profile[size_t(i * n + j)], 0);
    EXPECT_EQ(tips->size, 32);
    int largest = 0;
    // 16 × 32 × 32 bytes cover all sixteen phase tips of size 32; the largest value among them
    // must reach 255.
    for (int k = 0; k < 16 * 32 * 32; ++k)
        largest = std::max<int>(largest, tips->phaseTips[size_t(k)]);
    EXPECT_EQ(largest, 255);
}

TEST(PenProfile, EdgeRatioZeroShapes)
{
    auto tips = std::make_unique<PenTips>();
    for (int size : { 2, 8, 31 }) {
        // For size 2 this is n = 11 and c = 5.5: these profiles are centred between cells, and a
        // hard disc of radius 2s - 2 = 2 keeps only cells whose centres lie strictly inside it.
        const int n = 4 * size + 3;
        const double c = 2 * size + 1.5;
        // Hemisphere, cone, pointed: a hard disc of radius 2s - 2 supersamples.
        for (EdgeShape shape : { EdgeShape::Hemisphere, EdgeShape::Cone, EdgeShape::Pointed }) {
            Pen pen = patternPen(size, shape, 0, 255);
            ASSERT_TRUE(pen.buildProfile(*tips));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const double r = std::hypot(j - c, i - c);
                    ASSERT_EQ(tips->profile[size_t(i * n + j)], r < 2 * size - 2 ? 255 : 0)
                        << size << " " << i << "," << j;
                }
        }
        // Gentle: v = 1 - g^2 with g = 2 (r + 3) / N.
        Pen gentle = patternPen(size, EdgeShape::Gentle, 0, 255);
        ASSERT_TRUE(gentle.buildProfile(*tips));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double g = 2 * (std::sqrt((j - c) * (j - c) + (i - c) * (i - c)) + 3) / n;
                // Values are truncated from 1 + 255 (1 - g²), capped at 255, and are 0 once g
                // passes 1; at g = 0.5 this gives int(1 + 191.25) = 192.
                const int expected = g > 1 ? 0 : int(std::min(255.0, 1 + 255 * (1 - g * g)));
                ASSERT_EQ(tips->profile[size_t(i * n + j)], expected) << size << " " << i << "," << j;
            }
        // Square: the whole profile is 255.
        Pen square = patternPen(size, EdgeShape::Square, 0, 255);
        ASSERT_TRUE(square.buildProfile(*tips));
        // With no ramp the square fills the whole n × n profile, corners included.
        EXPECT_TRUE(std::all_of(
            tips->profile.begin(), tips->profile.begin() + n * n, [](uint8_t v) { return v == 255; }));
    }
}

TEST(PenProfile, SquareWithARampIsZeroOnlyOnTheOuterRing)
{
    auto tips = std::make_unique<PenTips>();
    for (int size : { 2, 5, 64 })
        for (int ratio : { 1, 37, 100 }) {
            Pen pen = patternPen(size, EdgeShape::Square, ratio, 255);
            ASSERT_TRUE(pen.buildProfile(*tips));
            const int n = tips->profileSide;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    // Any ratio from 1 to 100 leaves only the outermost ring at 0 and every inner
                    // cell at 1 or more, for a small, a middle and the largest size.
                    const bool outer = i == 0 || j == 0 || i == n - 1 || j == n - 1;
                    const int v = tips->profile[size_t(i * n + j)];
                    ASSERT_TRUE(outer ? v == 0 : v >= 1) << size << " " << ratio << " " << i << "," << j;
                }
        }
}

TEST(PenTips, Density128HalvesAFullBlock)
{
    auto tips = std::make_unique<PenTips>();
    Pen pen = patternPen(5, EdgeShape::Square, 0, 128);
    ASSERT_TRUE(pen.buildTips(*tips));
    // Size 5 gives sixteen phases of 25 bytes each; with the square covering every supersample,
    // each tip pixel equals the density 128 in every phase.
    EXPECT_TRUE(std::all_of(
        tips->phaseTips.begin(), tips->phaseTips.begin() + 16 * 25, [](uint8_t v) { return v == 128; }));
}

// The preview starts filled with 99 so the test can see that buildTips clears every pixel it does
// not draw.
TEST(PenTips, ThePreviewShowsPhase22Centred)
{
    auto tips = std::make_unique<PenTips>();
    ChannelImage preview = test::filled(64, 64, MASK_GREY, { 99 });
    Pen pen = patternPen(3, EdgeShape::Hemisphere, 60, 255);
    ASSERT_TRUE(pen.buildTips(*tips, &preview));
    // Phase (2, 2) of this pen, at (30, 30); everything else cleared.
    const V tip = tipValues(*tips, 2, 2);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The 3 × 3 tip has its top-left at (30, 30), so it covers columns and rows 30 to 32.
            const bool inside = x >= 30 && x < 33 && y >= 30 && y < 33;
            ASSERT_EQ(preview.pixel(x, y)[0], inside ? tip[size_t((y - 30) * 3 + x - 30)] : 0)
                << x << "," << y;
        }
    // An empty image is allocated by buildTips as the 64-wide grey preview.
    ChannelImage empty;
    ASSERT_TRUE(pen.buildTips(*tips, &empty));
    EXPECT_EQ(empty.width(), 64);
    EXPECT_EQ(empty.mask(), MASK_GREY);
}

// --- bitmap pens --------------------------------------------------------------------------------------

// A tiny image format for the tests: u16 width, u16 height, u8 mask (7 or 8), then the pixels.
ImageCodec testCodec()
{
    // The codec claims only the .tpen extension and ignores the name passed as its third argument.
    ImageCodec codec;
    codec.extensions = { ".tpen" };
    codec.decode = [](std::span<const uint8_t> file, ChannelImage& out, const std::string&) {
        // Fewer than five bytes cannot hold the header.
        if (file.size() < 5)
            return false;
        const int w = file[0] | file[1] << 8, h = file[2] | file[3] << 8, mask = file[4];
        // The file size must match the header exactly: a 2 × 1 BGR file from write is 5 + 2 × 1 ×
        // 3 = 11 bytes, and any other length is refused.
        if (!out.allocate(w, h, mask) || file.size() != size_t(5 + w * h * out.bytesPerPixel()))
            return false;
        const int rowBytes = w * out.bytesPerPixel();
        // Rows are copied one at a time because the image's stride may be wider than w ×
        // bytesPerPixel.
        for (int y = 0; y < h; ++y)
            std::copy_n(file.data() + 5 + y * rowBytes, rowBytes, out.mutableBits() + y * out.stride());
        return true;
    };
    return codec;
}

class BitmapPen : public ::testing::Test {
protected:
    // Each test registers the codec and gets a folder named after the process id; the destructor
    // clears the codecs and removes the folder, so no test sees another's files.
    BitmapPen()
    {
        registerImageCodec(testCodec());
        dir = fs::temp_directory_path() / ("pnix-pen-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        tips = std::make_unique<PenTips>();
    }
    ~BitmapPen() override
    {
        clearImageCodecs();
        fs::remove_all(dir);
    }

    // A grey image whose pixel (x, y) is value(x, y).
    std::string write(
        const char* name, int w, int h, const std::function<int(int, int)>& value, int mask = MASK_GREY)
    {
        // The header is a little-endian 16-bit width and height, then the mask; for a colour mask
        // each pixel takes the low three bytes of value in order, so 0xFF0000 is written as B 0, G
        // 0, R 255.
        std::vector<uint8_t> bytes
            = { uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), uint8_t(mask) };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < (mask == MASK_GREY ? 1 : 3); ++k)
                    bytes.push_back(uint8_t(value(x, y) >> (8 * k)));
        const std::string path = (dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    // Size 12 is replaced by the size derived from the image when tips are built, and stays 12
    // when building fails.
    Pen bitmapPen(const std::string& path)
    {
        Pen pen;
        pen.type = 1;
        pen.fileName = path;
        pen.size = 12;
        pen.applyDefaults();
        return pen;
    }

    fs::path dir;
    std::unique_ptr<PenTips> tips;
    platform::ScopedRecordingServices services;
};

TEST_F(BitmapPen, SizesFromTheImage)
{
    struct Case {
        int w, h, size, top, left;
    };
    // size = the smallest s with 4 s + 3 >= max(w, h); the image lands at ((N - h) / 2, (N - w) / 2).
    const Case cases[] = {
        { 259, 259, 64, 0, 0 },
        { 256, 256, 64, 1, 1 },
        { 32, 32, 8, 1, 1 },
        { 7, 3, 1, 2, 0 },
        { 1, 1, 0, 1, 1 },
        { 3, 200, 50, 1, 100 },
    };
    // Values run from 1 to 255, never 0, so a zero in the profile can only be padding outside the
    // image.
    auto value = [](int x, int y) { return 1 + (x * 7 + y * 13) % 255; };
    // For 256 × 256, s = 64 because 4 × 63 + 3 = 255 falls short, and N = 259 puts the image at
    // (1, 1); 3 × 200 gives s = 50, N = 203, top (203 - 200) / 2 = 1 and left (203 - 3) / 2 = 100.
    for (const Case& c : cases) {
        const std::string path = write("pen.tpen", c.w, c.h, value);
        Pen pen = bitmapPen(path);
        ASSERT_TRUE(pen.buildTips(*tips)) << c.w << "x" << c.h;
        EXPECT_EQ(pen.size, c.size);
        EXPECT_EQ(tips->size, c.size);
        const int n = 4 * c.size + 3;
        ASSERT_EQ(tips->profileSide, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Inside the image the profile holds the grey pixels unchanged; around it, zero.
                const bool inside = i >= c.top && i < c.top + c.h && j >= c.left && j < c.left + c.w;
                ASSERT_EQ(tips->profile[size_t(i * n + j)], inside ? value(j - c.left, i - c.top) : 0)
                    << c.w << "x" << c.h << " at " << i << "," << j;
            }
    }
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(BitmapPen, TooLargeOrUnreadableImagesAreRefused)
{
    Pen good = patternPen(4, EdgeShape::Cone, 50, 255);
    ASSERT_TRUE(good.buildTips(*tips));
    // The tips of a good size 4 pen are kept so the test can show that a failed build leaves them
    // untouched.
    const std::vector<uint8_t> before(tips->phaseTips.begin(), tips->phaseTips.end());
    // One side of 260 is enough to refuse, one more than 259 = 4 × 64 + 3, the largest image that
    // fits size 64.
    for (auto [w, h] : { std::pair { 260, 10 }, { 10, 260 }, { 300, 300 } }) {
        services.messages.shown.clear();
        Pen pen = bitmapPen(write("big.tpen", w, h, [](int, int) { return 255; }));
        EXPECT_FALSE(pen.buildTips(*tips)) << w << "x" << h;
        EXPECT_EQ(pen.size, 12); // keeps its previous size
        EXPECT_EQ(tips->size, 4);
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_EQ(services.messages.shown[0].stringId, str::kPenImageTooLarge);
        // The exact shown text is checked, including the 259 x 259 limit it names.
        EXPECT_EQ(services.messages.shown[0].text, "筆の画像が大きすぎます 259 x 259 以下にしてください");
    }
    // A file that does not exist also fails and leaves the phase tips as they were; its message is
    // not checked.
    Pen missing = bitmapPen((dir / "missing.tpen").string());
    EXPECT_FALSE(missing.buildTips(*tips));
    EXPECT_EQ(std::vector<uint8_t>(tips->phaseTips.begin(), tips->phaseTips.end()), before);
}

TEST_F(BitmapPen, ColourImagesAreReducedToGreyAndWhiteIsFullCoverage)
{
    // Pure red (B 0, G 0, R 255) is grey 76; white is 255.
    Pen pen = bitmapPen(write(
        "colour.tpen", 2, 1, [](int x, int) { return x == 0 ? 0xFF0000 : 0xFFFFFF; }, MASK_BGR));
    pen.density = 255;
    ASSERT_TRUE(pen.buildTips(*tips));
    // A 2 × 1 image fits size 0, whose profile is 3 × 3; it lands at top (3 - 1) / 2 = 1 and left
    // (3 - 2) / 2 = 0, so row 1 holds red, white and the zero padding.
    EXPECT_EQ(tips->size, 0);
    EXPECT_EQ((V { tips->profile[3], tips->profile[4], tips->profile[5] }), (V { 76, 255, 0 })); // row 1 of 3
}

TEST_F(BitmapPen, ASinglePixelPenHasNoTipsAndStampsNothing)
{
    // A 1 × 1 image gives size 0, so the tips are 0 × 0 and stamping leaves every pixel of the
    // mask at 3.
    Pen pen = bitmapPen(write("dot.tpen", 1, 1, [](int, int) { return 255; }));
    ASSERT_TRUE(pen.buildTips(*tips));
    EXPECT_EQ(pen.size, 0);
    ChannelImage mask = test::filled(4, 4, MASK_GREY, { 3 });
    stampDab(test::viewOf(mask), *tips, DabStamp { placeDab(6, 6, 0), 2, 0, 0 });
    EXPECT_EQ(test::bytesOf(mask), V(16, 3));
}

// --- thumbnails and copies ----------------------------------------------------------------------------

TEST(PenThumbnail, TheProfileReducedAndShadedOverTheCheckerboard)
{
    const LightSettings light = testLight();
    // Size 40 is larger than the 32 × 32 thumbnail and is sampled down; size 6 fits and is centred
    // at an offset of (32 - 6) / 2 = 13.
    for (int size : { 40, 6 }) {
        Pen pen = patternPen(size, EdgeShape::Diamond, 80, 200);
        // Fresh services in each pass, so the status text is checked for this build alone.
        platform::ScopedRecordingServices services;
        ASSERT_TRUE(pen.buildThumbnail(light));
        EXPECT_NE(std::find(services.status.texts.begin(), services.status.texts.end(),
                      "筆の表示用の画像を作っています..."),
            services.status.texts.end());
        // The expected picture: cell (y N / a, x N / a) density / 255 in an a x a block centred in
        // 32 x 32 (a = min(size, 32)), shaded with height scale size / a, over the checkerboard.
        auto tips = std::make_unique<PenTips>();
        ASSERT_TRUE(pen.buildProfile(*tips));
        // For size 40, n = 163 and a = 32, so thumbnail column 31 reads profile column 31 × 163 /
        // 32 = 157.
        const int a = std::min(size, 32), n = tips->profileSide, offset = (32 - a) / 2;
        ChannelImage relief = test::filled(32, 32, MASK_GREY, { 0 });
        // Each profile value is scaled by the density, 200 / 255, into the relief; cells outside
        // the a × a block stay 0.
        for (int y = 0; y < a; ++y)
            for (int x = 0; x < a; ++x)
                relief.mutableBits()[(offset + y) * relief.stride() + offset + x]
                    = uint8_t(tips->profile[size_t((y * n / a) * n + x * n / a)] * 200 / 255);
        ChannelImage lit, expected;
        // Grey is shaded as relief with height scale size / a, 1.25 for size 40 and 1 for size 6,
        // and the result is composited onto the checkerboard background.
        ASSERT_TRUE(
            renderToImage(relief, lit, SHADE_PREVIEW_LIGHT | SHADE_GREY_AS_RELIEF, light, double(size) / a));
        ASSERT_TRUE(compositeOnBackground(expected, lit, -1));
        EXPECT_EQ(pen.thumbnail.mask(), MASK_BGR);
        EXPECT_EQ(test::bytesOf(pen.thumbnail), test::bytesOf(expected)) << size;
    }
}

TEST(PenCopy, CopiesTheNineFieldsAndTheNameAndRebuildsTheThumbnailWhenAsked)
{
    Pen source = patternPen(5, EdgeShape::Pointed, 30, 99);
    source.fileName = "x.bmp";
    source.spacing = 44;
    source.fadeCount = 7;
    source.overlapMode = 2;
    source.fade = 1;
    Pen target;
    // The target's existing thumbnail is there to show that a plain copy leaves it alone.
    target.thumbnail = test::image(1, 1, MASK_BGR, { 1, 2, 3 });
    // Without a light only the nine fields and the name are copied.
    target.copyFrom(source);
    EXPECT_EQ((V { target.size, target.density, target.edgeShape, target.edgeRatio, target.spacing,
                  target.fadeCount, target.overlapMode, target.type, target.fade }),
        (V { 5, 99, 2, 30, 44, 7, 2, 0, 1 }));
    EXPECT_EQ(target.fileName, "x.bmp");
    EXPECT_EQ(test::bytesOf(target.thumbnail), (V { 1, 2, 3 }));
    const LightSettings light = testLight();
    // Given a light, the copy also rebuilds the thumbnail, which comes out 32 wide.
    target.copyFrom(source, &light);
    EXPECT_EQ(target.thumbnail.width(), 32);
}

} // namespace
} // namespace pnix
