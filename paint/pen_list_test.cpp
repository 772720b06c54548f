#include "core/byte_io.h"
#include "paint/paint_test_util.h"
#include "paint/pen_list.h"
#include "platform/program_folders.h"
#include "platform/recording_services.h"
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace pnix {
namespace {

namespace fs = std::filesystem;

// A file written as a list of 32-bit numbers, with text bytes where needed.
struct Words {
    std::vector<uint8_t> bytes;
    Words& operator()(std::initializer_list<int32_t> values)
    {
        for (int32_t v : values)
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        return *this;
    }
    Words& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
};

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<int> fields(const Pen& p)
{
    return { p.size, p.density, p.edgeShape, p.edgeRatio, p.spacing, p.fadeCount, p.overlapMode, p.type,
        p.fade };
}

std::vector<int> sizes(const PenList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.item(i)->size);
    return out;
}

// Each test runs in its own home: the list's folder is <data>/pnix/Pen.
class PenListTest : public ::testing::Test {
protected:
    fs::path penFolder() const { return env.dataHome() / "pnix" / "Pen"; }

    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
};

// A small list with a bitmap pen in the list's folder, a stored thumbnail and an edited tool pen.
std::vector<uint8_t> sampleFile()
{
    Words w;
    w({ 3, 6 });
    // Paint: linked to pen 1 and edited; selection: no link; the others on pen 0.
    w({ 1, 1, 2, 17, 3, 200, 7, 0, 6, 30, 8, 1, 9, 5, 10, 2, 4, 3, 5, 40, 1, 0 });
    w({ -1, 0, 2, 9, 3, 255, 7, 0, 6, 20, 8, 0, 9, 2, 10, 0, 4, 0, 5, 100, 1, 0 });
    for (int k = 0; k < 4; ++k)
        w({ 0, 0, 2, 32, 3, 255, 7, 0, 6, 20, 8, 0, 9, 2, 10, 0, 4, 0, 5, 100, 1, 0 });
    w({ 2, 32, 3, 255, 7, 0, 6, 20, 8, 0, 9, 2, 10, 0, 4, 0, 5, 100, 12, 0 });
    // A 2 x 1 MASK_BGR thumbnail chunk: kind 0, length 12 + 8, width, height, mask, one row.
    w({ 0, 20, 2, 1, 7 });
    w.bytes.insert(w.bytes.end(), { 10, 20, 30, 40, 50, 60, 0, 0 });
    w({ 1, 0 });
    w({ 2, 16, 3, 128, 7, 1, 6, 40, 8, 0, 9, 2, 10, 3, 11, 10 }).text("brush.bmp");
    w({ 1, 0 });
    w({ 0, 0 });
    return w.bytes;
}

TEST_F(PenListTest, AFileRoundTripsByteForByte)
{
    const fs::path file = penFolder() / "mine.pen";
    writeBytes(file, sampleFile());
    PenList list(nullptr, nullptr);
    ASSERT_TRUE(list.load(file.string()));
    EXPECT_EQ(sizes(list), (std::vector<int> { 32, 16 }));
    EXPECT_EQ(list.item(1)->fileName, (penFolder() / "brush.bmp").string());
    EXPECT_EQ(list.item(0)->thumbnail.width(), 2);
    EXPECT_EQ(list.toolIndex(0), 1);
    EXPECT_TRUE(list.toolModified(0));
    EXPECT_EQ(list.toolIndex(1), -1);
    EXPECT_EQ(fields(list.toolPen(0)), (std::vector<int> { 17, 200, 3, 40, 30, 5, 2, 0, 1 }));

    const fs::path copy = penFolder() / "copy.pen";
    ASSERT_TRUE(list.save(copy.string()));
    EXPECT_EQ(readBytes(copy), sampleFile());
    EXPECT_TRUE(services.messages.shown.empty());

    // Without previews the thumbnail is left out and the rest is the same.
    list.setSavePreview(false);
    ASSERT_TRUE(list.save(copy.string()));
    EXPECT_EQ(readBytes(copy).size(), sampleFile().size() - 8 - 20 - 8);
}

TEST_F(PenListTest, BadFilesAreRefusedAndTheListStaysAsItWas)
{
    const fs::path good = penFolder() / "good.pen";
    writeBytes(good, sampleFile());
    const std::string longName(260, 'a');
    const std::vector<uint8_t> sample = sampleFile();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int message;
    };
    const Case cases[] = {
        { "version 4", Words()({ 4, 0, 0 }).bytes, str::kPenFileVersion },
        { "version 1", Words()({ 1 }).bytes, str::kPenFileVersion },
        { "empty file", {}, str::kPenFileCorrupt },
        { "an unknown tag", Words()({ 2, 2, 20, 1, 0, 13, 5, 1, 0, 0, 0 }).bytes, str::kPenFileCorrupt },
        { "no list end", Words()({ 2, 2, 20, 1, 0 }).bytes, str::kPenFileCorrupt },
        { "cut short", std::vector<uint8_t>(sample.begin(), sample.end() - 6), str::kPenFileCorrupt },
        { "more pen tools than exist", Words()({ 3, 7 }).bytes, str::kPenFileCorrupt },
        { "a negative tool count", Words()({ 3, -1, 0, 0 }).bytes, str::kPenFileCorrupt },
        { "a tool count beyond the bytes", Words()({ 3, 6, 0, 0, 1, 0 }).bytes, str::kPenFileCorrupt },
        { "a name longer than the file", Words()({ 2, 7, 1, 11, 1000 }).text("x").bytes,
            str::kPenFileCorrupt },
        { "a negative name length", Words()({ 2, 7, 1, 11, -4, 1, 0, 0, 0 }).bytes, str::kPenFileCorrupt },
        { "a name of 260 characters", Words()({ 2, 7, 1, 11, 261 }).text(longName)({ 1, 0, 0, 0 }).bytes,
            str::kPenFileCorrupt },
        // Stored within the limit but beyond it as a path outside the folder, so it would be
        // saved as that path and refused when read again.
        { "a name leading out of the folder to a long path",
            Words()({ 2, 7, 1, 11, 260 }).text("../" + std::string(256, 'a'))({ 1, 0, 0, 0 }).bytes,
            str::kPenFileCorrupt },
        { "a thumbnail longer than the file", Words()({ 2, 12, 0, 0, 900, 10, 10, 7, 1, 0, 0, 0 }).bytes,
            str::kPenFileCorrupt },
        { "a tool list ending early", Words()({ 3, 1, 0, 0, 0, 0 }).bytes, str::kPenFileCorrupt },
    };
    for (const Case& c : cases) {
        PenList list(nullptr, nullptr);
        ASSERT_TRUE(list.load(good.string()));
        const std::vector<int> before = sizes(list);
        const std::vector<int> toolBefore = fields(list.toolPen(0));
        services.messages.shown.clear();
        const fs::path bad = penFolder() / "bad.pen";
        writeBytes(bad, c.bytes);
        EXPECT_FALSE(list.load(bad.string())) << c.what;
        ASSERT_EQ(services.messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(services.messages.shown[0].stringId, c.message) << c.what;
        EXPECT_EQ(sizes(list), before) << c.what;
        EXPECT_EQ(fields(list.toolPen(0)), toolBefore) << c.what;
        EXPECT_EQ(list.currentFile(), good.string()) << c.what;
    }
}

TEST(PenFile, DamagedCopiesAreRefusedOrReadWithinLimits)
{
    // Every byte of a good file changed in turn, and random changes with a fixed seed: a read
    // either fails or gives pens within their ranges that write and read back unchanged.
    const std::vector<uint8_t> good = sampleFile();
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t i = 0; i < good.size(); ++i) {
        for (uint8_t value : { uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF) }) {
            inputs.push_back(good);
            inputs.back()[i] = value;
        }
    }
    std::mt19937 random(2026);
    for (int k = 0; k < 2000; ++k) {
        std::vector<uint8_t> bytes = good;
        for (int changes = 1 + int(random() % 4); changes > 0; --changes)
            bytes[random() % bytes.size()] = uint8_t(random());
        bytes.resize(bytes.size() - random() % 3 * (random() % 40));
        inputs.push_back(std::move(bytes));
    }
    int read = 0;
    for (const std::vector<uint8_t>& bytes : inputs) {
        MemoryReader in(bytes);
        PenFileContents contents;
        if (readPenFile(in, contents, {}) != PenFileStatus::Ok)
            continue;
        ++read;
        std::vector<const Pen*> pens;
        for (const Pen& p : contents.pens)
            pens.push_back(&p);
        for (const Pen& p : contents.toolPens)
            pens.push_back(&p);
        for (const Pen* p : pens) {
            ASSERT_TRUE(p->size >= 0 && p->size <= 64 && p->density >= 1 && p->density <= 255);
            ASSERT_TRUE(p->edgeShape >= 0 && p->edgeShape <= 5 && p->spacing >= 1 && p->spacing <= 2000);
            ASSERT_TRUE(
                p->fadeCount >= 1 && p->fadeCount <= 500 && p->overlapMode >= 0 && p->overlapMode <= 3);
        }
        for (int tool = 0; tool < kPenToolCount; ++tool)
            ASSERT_TRUE(contents.toolIndex[size_t(tool)] >= -1
                && contents.toolIndex[size_t(tool)] < int(contents.pens.size()));
        VectorWriter first, second;
        ASSERT_TRUE(writePenFile(first, contents, {}, true));
        MemoryReader again(first.bytes);
        PenFileContents reread;
        ASSERT_EQ(readPenFile(again, reread, {}), PenFileStatus::Ok);
        ASSERT_TRUE(writePenFile(second, reread, {}, true));
        ASSERT_EQ(first.bytes, second.bytes);
    }
    EXPECT_GT(read, 0);
}

TEST_F(PenListTest, VersionTwoAndLimitedFields)
{
    // Version 2: pens only; every pen tool takes the first. Fields beyond their ranges are
    // limited, a missing file name of a bitmap pen is allowed, tool indices out of range unlink.
    const fs::path file = penFolder() / "old.pen";
    writeBytes(
        file, Words()({ 2, 2, 9999, 3, 0, 6, 0, 9, 100000, 10, 7, 4, 12, 1, 0, 2, 10, 1, 0, 0, 0 }).bytes);
    PenList list(nullptr, nullptr);
    ASSERT_TRUE(list.load(file.string()));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(fields(*list.item(0)), (std::vector<int> { 64, 1, 0, 100, 1, 500, 0, 0, 0 }));
    for (int tool = 0; tool < kPenToolCount; ++tool) {
        if (!toolHasPen(tool))
            continue;
        EXPECT_EQ(list.toolIndex(tool), 0) << tool;
        EXPECT_EQ(fields(list.toolPen(tool)), fields(*list.item(0))) << tool;
    }

    writeBytes(file, Words()({ 3, 1, 5, 1, 2, 10, 1, 0, 2, 12, 1, 0, 0, 0 }).bytes);
    ASSERT_TRUE(list.load(file.string()));
    EXPECT_EQ(list.toolIndex(0), -1);
    EXPECT_FALSE(list.toolModified(0));
    EXPECT_EQ(list.toolPen(0).size, 10);
    EXPECT_EQ(list.toolPen(1).size, 32); // not in the file: defaults
}

TEST_F(PenListTest, RegisterSelectRevertAndTheCutBuffer)
{
    PenList list(nullptr, nullptr);
    list.toolChanged(3); // blur
    list.setSize(10);
    list.registerNew();
    list.setSize(20);
    list.registerNew();
    list.setSize(30);
    list.registerNew();
    EXPECT_EQ(sizes(list), (std::vector<int> { 10, 20, 30 }));
    EXPECT_EQ(list.toolIndex(3), 2);
    EXPECT_FALSE(list.toolModified(3));

    // Selecting copies; editing marks; revert copies back; register change overwrites.
    list.selectPen(0);
    EXPECT_EQ(list.currentPen().size, 10);
    EXPECT_EQ(list.tips().size, 10);
    list.setEdgeShape(4);
    EXPECT_TRUE(list.toolModified(3));
    list.revert();
    EXPECT_EQ(list.currentPen().edgeShape, 0);
    list.setEdgeShape(5);
    list.registerChange();
    EXPECT_EQ(list.item(0)->edgeShape, 5);
    EXPECT_FALSE(list.toolModified(3));
    // Register change without edits changes nothing.
    const std::vector<int> before = fields(*list.item(0));
    list.registerChange();
    EXPECT_EQ(fields(*list.item(0)), before);

    // Another tool keeps its own pen and link.
    list.toolChanged(0);
    EXPECT_EQ(list.currentPen().size, 32);
    EXPECT_EQ(list.currentIndex(), -1);
    list.selectPen(1);
    list.toolChanged(3);
    EXPECT_EQ(list.currentIndex(), 0);

    // Cut the last pen: the tool on it moves to the new last; paste inserts before an item.
    list.selectPen(2);
    list.removeItem(2);
    EXPECT_EQ(sizes(list), (std::vector<int> { 10, 20 }));
    EXPECT_EQ(list.currentIndex(), 1);
    list.pasteItem(0);
    EXPECT_EQ(sizes(list), (std::vector<int> { 30, 10, 20 }));
    EXPECT_EQ(list.currentIndex(), 2);
    list.toolChanged(0);
    EXPECT_EQ(list.currentIndex(), 2); // paint's link followed its pen
    list.selectPen(0);
    list.copyItem();
    list.pasteItem(99);
    EXPECT_EQ(sizes(list), (std::vector<int> { 30, 10, 20, 30 }));
    // Cutting down to nothing leaves no selection.
    for (int i = 0; i < 4; ++i)
        list.removeItem(0);
    EXPECT_EQ(list.currentIndex(), -1);
    EXPECT_TRUE(list.canPaste());
}

TEST_F(PenListTest, StartUpFallbackAndSaveAtExit)
{
    SettingsStore store;
    store.setText("Pen", "FileName", "gone.pen");
    ASSERT_TRUE(ensureDefaultPenFile());
    const fs::path defaultFile = penFolder() / "default.pen";
    ASSERT_TRUE(fs::exists(defaultFile));

    // The remembered file is missing: the default file is read.
    PenList list(&store, nullptr);
    list.ensureLoaded();
    EXPECT_EQ(list.currentFile(), defaultFile.string());
    ASSERT_GT(list.count(), 30);
    std::vector<bool> shapes(6), smallAndLarge(2);
    for (int i = 0; i < list.count(); ++i) {
        shapes[size_t(list.item(i)->edgeShape)] = true;
        smallAndLarge[0] = smallAndLarge[0] || list.item(i)->size <= 4;
        smallAndLarge[1] = smallAndLarge[1] || list.item(i)->size == 64;
    }
    EXPECT_EQ(shapes, std::vector<bool>(6, true));
    EXPECT_EQ(smallAndLarge, std::vector<bool>(2, true));
    EXPECT_EQ(services.messages.shown.size(), 1u); // the missing file was reported

    // Saved at exit in the list's folder: remembered relative to it.
    list.toolChanged(0);
    list.setSize(5);
    ASSERT_TRUE(list.saveAtExit());
    EXPECT_EQ(store.getText("Pen", "FileName", ""), "default.pen");
    EXPECT_EQ(list.count(), 0);
    PenList again(&store, nullptr);
    again.ensureLoaded();
    EXPECT_EQ(again.toolPen(0).size, 5);
    EXPECT_TRUE(again.toolModified(0));

    // A file that cannot be written any more: saved to the default file instead.
    const fs::path elsewhere = env.root() / "other" / "list.pen";
    fs::create_directories(elsewhere.parent_path());
    ASSERT_TRUE(again.save(elsewhere.string()));
    again.setSize(7);
    fs::remove_all(elsewhere.parent_path());
    ASSERT_TRUE(again.saveAtExit());
    PenList third(&store, nullptr);
    third.ensureLoaded();
    EXPECT_EQ(third.currentFile(), defaultFile.string());
    EXPECT_EQ(third.toolPen(0).size, 7);
}

TEST_F(PenListTest, ADamagedListIsNotOverwrittenAtExit)
{
    const fs::path defaultFile = penFolder() / "default.pen";
    writeBytes(defaultFile, Words()({ 9 }).bytes);
    PenList list(nullptr, nullptr);
    list.ensureLoaded();
    EXPECT_EQ(list.count(), 0);
    ASSERT_TRUE(list.saveAtExit());
    EXPECT_EQ(readBytes(defaultFile), Words()({ 9 }).bytes);
}

TEST_F(PenListTest, NamesRelativeToTheListsFolder)
{
    PenList list(nullptr, nullptr);
    const fs::path file = env.root() / "lists" / "a.pen";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(list.createEmpty(file.string()));
    const std::string folder = (env.root() / "lists").string();
    struct Case {
        std::string stored, full;
    };
    for (const Case& c : std::initializer_list<Case> { { "x.bmp", folder + "/x.bmp" },
             { "sub/y.bmp", folder + "/sub/y.bmp" }, { "/elsewhere/z.bmp", "/elsewhere/z.bmp" } }) {
        EXPECT_EQ(list.makeAbsolute(c.stored), c.full);
        EXPECT_EQ(list.makeRelative(c.full), c.stored);
    }
    // A new empty list unlinks every tool.
    list.registerNew();
    EXPECT_EQ(list.currentIndex(), 0);
    ASSERT_TRUE(list.createEmpty((env.root() / "lists" / "b.pen").string()));
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.currentIndex(), -1);

    // A folder whose name only begins like the list's is not inside it.
    EXPECT_EQ(list.makeRelative(folder + "x/w.bmp"), folder + "x/w.bmp");
}

TEST(PenEditorTexts, SizeAndSpacing)
{
    EXPECT_EQ(penSizeText(33), "32ﾄﾞｯﾄ");
    EXPECT_EQ(penSpacingText(33, 20), "1.00ﾄﾞｯﾄ(3%)");
    EXPECT_EQ(penSpacingText(2, 2000), "100.00ﾄﾞｯﾄ(10000%)");
    EXPECT_EQ(penSpacingText(1, 20), "");
}

} // namespace
} // namespace pnix
