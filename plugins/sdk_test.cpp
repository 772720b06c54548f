// The SDK as a plug-in author gets it: a copy of the folder built with its Makefile and cc alone,
// whose example filter the search then finds and the host runs.
#include "core/channel_image.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "plugins/pixia_host.h"
#include "plugins/plugin_list.h"
#include "plugins/probe.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace pnix {
namespace {

namespace fs = std::filesystem;

TEST(FilterSdk, TheExampleBuildsWithMakeAndRunsInTheHost)
{
    test::ScopedTestEnvironment env;
    const fs::path sdk = env.root() / "sdk";
    // The build runs in a copy inside the test's own folder, so make's outputs land there and the
    // source folder is left as it was.
    fs::copy(PNIX_SDK_DIR, sdk, fs::copy_options::recursive);
    // Make runs quietly with its output thrown away; only its exit status is checked, and CC=cc
    // builds with the plain system compiler, as a plug-in author would.
    const std::string make = "make -s -C '" + sdk.string() + "' CC=cc >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_TRUE(fs::exists(sdk / "example_filter.so"));
    ASSERT_TRUE(fs::exists(sdk / "pipl_gen"));

    const fs::path folder = env.root() / "plugins" / "Example";
    fs::create_directories(folder);
    fs::copy_file(sdk / "example_filter.so", folder / "example_filter.so");
    // The search probes each library through probePixiaFilter. The expected category equals the
    // name of the folder the library was copied into.
    const PluginList list = searchPlugins((env.root() / "plugins").string(), [](const std::string& path) {
        return probePixiaFilter(path, { PNIX_PROBE_PATH, 5000 });
    });
    ASSERT_EQ(list.pixia.size(), 1u);
    EXPECT_EQ(list.pixia[0].title, "Example grey");
    EXPECT_EQ(list.pixia[0].category, "Example");

    platform::ScopedRecordingServices services;
    ChannelImage before;
    ASSERT_TRUE(before.allocate(2, 1, MASK_FULL));
    // Two pixels of five bytes each, as MASK_FULL lays them out.
    const uint8_t pixels[10] = { 0, 0, 255, 9, 255, 255, 0, 0, 9, 255 }; // red, blue
    std::memcpy(before.mutableBits(), pixels, sizeof pixels);
    ChannelImage image = before;
    PixiaRunTarget target { image.mutableView(), before.view(), {}, std::nullopt };
    ASSERT_TRUE(runPixiaFilter(list.pixia[0], 7, false, target, { nullptr, nullptr, "/p/" }));
    // Worked numbers: 299 · 255 / 1000 = 76.245, giving 76 for the red pixel; 114 · 255 / 1000 =
    // 29.07, giving 29 for the blue one. Byte 3 of the second pixel keeps its 9.
    EXPECT_EQ(image.pixel(0, 0)[0], 76); // 299 · 255 / 1000
    EXPECT_EQ(image.pixel(0, 0)[2], 76);
    EXPECT_EQ(image.pixel(1, 0)[1], 29); // 114 · 255 / 1000
    EXPECT_EQ(image.pixel(1, 0)[3], 9);
}

} // namespace
} // namespace pnix
