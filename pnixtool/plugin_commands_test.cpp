// The plug-in commands of the built pnixtool: searching a folder and reading a cache print the
// same entries, and a filter run on a file, with and without a selection.
#include "core/channel_image_test_util.h"
#include "core/image_files.h"
#include "formats/format_test_util.h"
#include "formats/formats.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace pnix {
namespace {

const std::string kPlugins = PNIX_TEST_PLUGIN_DIR;

struct ToolResult {
    int status = -1;
    std::string out, err;
};

class PluginCommands : public testing::Test {
protected:
    void SetUp() override { registerImageFormats(); }
    // The tool runs inside the temporary folder, so relative names such as c.dat and in.png
    // resolve there. Its standard output and standard error go to files that are read back
    // afterwards.
    ToolResult run(const std::string& args)
    {
        const std::string command = "cd " + test::shellQuoted(folder.path().string())
            + " && " PNIXTOOL_PATH " " + args + " >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        ToolResult r;
        // A tool killed by a signal counts as status -1.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        auto bytes = test::readBytes(folder / "out.txt");
        r.out.assign(bytes.begin(), bytes.end());
        bytes = test::readBytes(folder / "err.txt");
        r.err.assign(bytes.begin(), bytes.end());
        return r;
    }
    test::TempFolder folder;
};

TEST_F(PluginCommands, SearchAndCachePrintTheSameEntries)
{
    // With the folder placed before the command word, the arguments do not parse, and the tool
    // must exit non-zero.
    const ToolResult search
        = run(test::shellQuoted(kPlugins + "/search/Effects") + " plugins . --write-cache c.dat");
    EXPECT_NE(search.status, 0); // the folder comes after the command
    const ToolResult found
        = run("plugins " + test::shellQuoted(kPlugins + "/search/Effects") + " --write-cache c.dat");
    ASSERT_EQ(found.status, 0) << found.err;
    // The entries are expected in menu order, each ending with its title value of 0, with paths
    // under the absolute plug-in folder.
    EXPECT_EQ(found.out,
        "pixia\tEffects\tInvert & Co\t" + kPlugins + "/search/Effects/invert12.so\t0\n"
            + "pixia\tEffects\tRow order\t" + kPlugins + "/search/Effects/rows5.so\t0\n");
    const ToolResult cached = run("plugins --read-cache c.dat");
    ASSERT_EQ(cached.status, 0);
    EXPECT_EQ(cached.out, found.out);

    std::vector<uint8_t> bytes = test::readBytes(folder / "c.dat");
    // Setting the first byte to 1 must make readPluginCache report the wrong version. The tool
    // then exits with 1, prints no entries, and puts that message on standard error.
    bytes[0] = 1;
    FILE* f = std::fopen((folder / "v1.dat").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const ToolResult old = run("plugins --read-cache v1.dat");
    EXPECT_EQ(old.status, 1);
    EXPECT_TRUE(old.out.empty());
    EXPECT_NE(old.err.find("プラグイン情報ファイルのバージョンが違います"), std::string::npos);
}

TEST_F(PluginCommands, FilterRunsOnTheImageOrTheSelection)
{
    // A random 6 × 5 colour image, and a selection that is fully on in the left half (x < 3) and
    // off in the right half.
    ChannelImage image = test::randomImage(6, 5, MASK_BGR, 4);
    ASSERT_TRUE(saveImageFile(image, folder / "in.png"));
    ChannelImage selection;
    ASSERT_TRUE(selection.allocate(6, 5, MASK_GREY));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            selection.mutableBits()[y * selection.stride() + x] = x < 3 ? 255 : 0;
    ASSERT_TRUE(saveImageFile(selection, folder / "sel.png"));

    struct Case {
        std::string options;
        int status;
        std::function<uint8_t(int x, uint8_t before)> blue; // expected blue at (x, y)
    };
    // The cases are: mask 7 inverts blue everywhere; the selection limits the inversion to x < 3;
    // a filter returning 0, a name absent from the library, and mask 3 must each fail without
    // writing out.png.
    const Case cases[] = {
        { "--plugin " + kPlugins + "/search/Effects/invert12.so --channels 7", 0,
            [](int, uint8_t b) { return uint8_t(255 - b); } },
        { "--plugin " + kPlugins + "/search/Effects/invert12.so --selection sel.png", 0,
            [](int x, uint8_t b) { return x < 3 ? uint8_t(255 - b) : b; } },
        { "--plugin " + kPlugins + "/search/Tests/proc_zero.so", 1, nullptr },
        { "--plugin " + kPlugins + "/search/Effects/invert12.so --name Other", 1, nullptr },
        { "--plugin " + kPlugins + "/search/Effects/invert12.so --channels 3", 1, nullptr },
    };
    for (const Case& c : cases) {
        // Removing the previous output first means a failing case cannot pass by finding an
        // earlier case's file.
        std::filesystem::remove(folder / "out.png");
        const ToolResult r = run("filter in.png out.png " + c.options);
        EXPECT_EQ(r.status, c.status) << c.options << "\n" << r.err;
        // A case without an expected blue function is one that must fail, so no output may exist.
        if (!c.blue) {
            EXPECT_FALSE(std::filesystem::exists(folder / "out.png")) << c.options;
            continue;
        }
        ChannelImage out;
        ASSERT_TRUE(loadImageFile(out, folder / "out.png")) << c.options;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(out.pixel(x, y)[0], c.blue(x, image.pixel(x, y)[0]))
                    << c.options << " " << x << "," << y;
    }
}

} // namespace
} // namespace pnix
