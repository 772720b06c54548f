// Plug-in discovery and the Pixia-style host: searching 1,000 plug-in files (made here) with the
// sort, the cache and the menu; reading that cache; one probe of a built test plug-in; and a
// version-12 line filter over 4096 x 4096 with a selection, the blend included.
#include "core/channel_image.h"
#include "platform/library.h"
#include "plugins/pixia_host.h"
#include "plugins/plugin_list.h"
#include "plugins/plugin_test_util.h"
#include "plugins/probe.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace pnix {
namespace {

namespace fs = std::filesystem;

// A folder of 1,000 shared objects, each with one description, in 20 categories.
struct ThousandPlugins {
    fs::path root;
    ThousandPlugins()
    {
        // mkdtemp replaces the six X characters in place, so the string's own buffer holds the new
        // folder's name.
        std::string pattern = (fs::temp_directory_path() / "pnix-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        for (int i = 0; i < 1000; ++i) {
            test::ElfLayout layout;
            layout.withPipl = true;
            // The title counts down while the file number counts up (f0.so holds "Filter 999"), so
            // the search's sort has to reorder every entry; categories cycle through 20 and the
            // "prty" word through 0 to 2.
            layout.pipl = test::piplSection({ test::Pipl::filter(
                "Filter " + std::to_string(999 - i), "Category " + std::to_string(i % 20))
                                                  .word("prty", uint32_t(i % 3))
                                                  .bytes() });
            const auto bytes = test::makeElf(layout);
            // Ten subfolders of 100 files each make the search descend into folders as well as
            // list them.
            fs::create_directories(root / std::to_string(i % 10));
            std::ofstream(root / std::to_string(i % 10) / ("f" + std::to_string(i) + ".so"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    ~ThousandPlugins() { fs::remove_all(root); }
};

ThousandPlugins& thousand()
{
    // Built once, on first use by whichever benchmark runs first, shared by all of them and
    // removed at program exit.
    static ThousandPlugins plugins;
    return plugins;
}

void BM_SearchThousandWithCacheAndMenu(benchmark::State& state)
{
    const std::string cache = (thousand().root / "pluglist.dat").string();
    for (auto _ : state) {
        // Every iteration searches the whole folder again; a wrong count or a failed save marks
        // the run as an error.
        const PluginList list = searchPlugins(thousand().root.string(), {});
        if (list.photoshop.size() != 1000 || !savePluginCache(cache, list))
            state.SkipWithError("search failed");
        benchmark::DoNotOptimize(buildFilterMenu(list));
    }
}
BENCHMARK(BM_SearchThousandWithCacheAndMenu)->Unit(benchmark::kMillisecond);

void BM_ReadCacheOfThousand(benchmark::State& state)
{
    const std::string cache = (thousand().root / "pluglist.dat").string();
    // The cache is written once before the loop, so the loop times only reading it.
    savePluginCache(cache, searchPlugins(thousand().root.string(), {}));
    for (auto _ : state) {
        PluginList list;
        loadPluginCache(cache, list);
        if (list.photoshop.size() != 1000)
            state.SkipWithError("cache not read");
    }
}
BENCHMARK(BM_ReadCacheOfThousand)->Unit(benchmark::kMillisecond);

void BM_ProbeOne(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration probes the same built test plug-in anew; a failed probe marks the run as
        // an error.
        if (!probePixiaFilter(PNIX_TEST_PLUGIN_DIR "/search/Effects/invert12.so", { PNIX_PROBE_PATH, 5000 }))
            state.SkipWithError("probe failed");
    }
}
BENCHMARK(BM_ProbeOne)->Unit(benchmark::kMillisecond);

// A version-12 filter that inverts the colour a line at a time, as filters usually work.
std::vector<uint8_t> g_line;
// Reports options 0 and version 12 through the out-pointers; only the title's first character is
// written.
void lineTitle(PnixWindow*, char* title, int32_t* options, int32_t* version)
{
    title[0] = 'L';
    *options = 0;
    *version = 12;
}
// Reads each row, three bytes per pixel over columns 0 to width - 1, inverts every byte and writes
// the row back; the global buffer keeps its size between calls, so only the first call allocates.
int32_t lineProc(
    PnixWindow*, PnixFilterImage* image, PnixLineTable* write, PnixLineTable* read, const char*, int32_t)
{
    g_line.resize(size_t(image->width) * 3);
    for (int32_t y = 0; y < image->height; ++y) {
        PNIX_LINE(read)(y, 0, image->width - 1, g_line.data());
        for (uint8_t& b : g_line)
            b = uint8_t(255 - b);
        PNIX_LINE(write)(y, 0, image->width - 1, g_line.data());
    }
    return 1;
}

// Hands the host the two functions above instead of loading a file: any path opens to this object,
// the two known names resolve and all others give null, so the timing has no dynamic loading in
// it.
class OneFilter final : public platform::LibraryLoader {
public:
    void* open(const std::string&) override { return this; }
    void* symbol(void*, const char* name) override
    {
        const std::string n = name;
        return n == "FilterGetTitle" ? reinterpret_cast<void*>(&lineTitle)
            : n == "FilterProc"      ? reinterpret_cast<void*>(&lineProc)
                                     : nullptr;
    }
    void close(void*) override { }
    std::string errorText() override { return {}; }
};

void BM_LineFilter4096WithSelection(benchmark::State& state)
{
    constexpr int kSide = 4096;
    ChannelImage base, image, selection;
    base.allocate(kSide, kSide, MASK_FULL);
    selection.allocate(kSide, kSide, MASK_GREY);
    for (int y = 0; y < kSide; ++y) {
        uint8_t* p = base.mutableBits() + int64_t(y) * base.stride();
        uint8_t* s = selection.mutableBits() + int64_t(y) * selection.stride();
        for (int x = 0; x < kSide; ++x) {
            for (int c = 0; c < 5; ++c)
                p[5 * x + c] = uint8_t(x * 7 + y * 3 + c * 50);
            p[5 * x + 4] = 255;
            s[x] = uint8_t(x + y); // soft everywhere
        }
    }
    OneFilter loader;
    for (auto _ : state) {
        // The copy back from base is left out of the timing, so each run filters the same pixels,
        // with base also given to the host as the unchanged plane.
        state.PauseTiming();
        image = base;
        PixiaRunTarget target { image.mutableView(), base.view(), selection.view(),
            Rect { 0, 0, kSide, kSide } };
        state.ResumeTiming();
        if (!runPixiaFilter({ "/bench/line.so", "B", "L", 0 }, 7, false, target, { &loader, nullptr, "/p/" }))
            state.SkipWithError("filter failed");
    }
    // Items are pixels: 4096 * 4096 per call, whatever the selection lets through.
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_LineFilter4096WithSelection)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pnix
