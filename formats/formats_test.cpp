#include "core/atomic_file_test_util.h"
#include "core/channel_image.h"
#include "core/image_files.h"
#include "formats/format_test_util.h"
#include "formats/formats.h"
#include "formats/native_document.h"
#include "platform/recording_services.h"
#include "shading/light_settings.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pnix {
namespace {

using test::TempFolder;

// Saves through the codec registry for the image formats, straight for native documents.
bool save(const std::string& path, const ChannelImage& image)
{
    if (path.ends_with(".pnx")) {
        LightSettings light;
        resetLight(light);
        normaliseLight(light);
        return writeNativeFile(path, image, {}, light);
    }
    return saveImageFile(image, path);
}

TEST(FormatSaves, FailedSavesLeaveTheOldFileAndNoTemporaryFile)
{
    // Every writer: nothing to encode, a disk that fills up after some bytes of the temporary
    // file, and a target that cannot be replaced (a folder with a file in it). The old file (or
    // folder) stays as it was and nothing else is left in the folder.
    registerImageFormats();
    const ChannelImage image = test::randomImage(300, 200, MASK_FULL, 8);
    const std::vector<uint8_t> old(500, 'o');
    struct Failure {
        const char* name;
        std::function<bool(const std::string& path)> save;
        bool targetIsAFolder;
        bool told; // the system's text with the path; an empty image is refused silently
    };
    const Failure failures[] = {
        { "nothing to encode", [](const std::string& path) { return save(path, ChannelImage()); }, false,
            false },
        { "the disk fills up",
            [&](const std::string& path) {
                test::ScopedFileSizeLimit limit(20000);
                return save(path, image);
            },
            false, true },
        { "the target is a folder", [&](const std::string& path) { return save(path, image); }, true, true },
    };
    for (const char* name : { "old.tif", "old.bmp", "old.png", "old.pnx" }) {
        for (const Failure& failure : failures) {
            SCOPED_TRACE(testing::Message() << name << ", " << failure.name);
            TempFolder folder;
            const std::string path = folder / name;
            if (failure.targetIsAFolder) {
                std::filesystem::create_directory(path);
                test::writeBytes(folder / (std::string(name) + "/inside"), old);
            } else {
                test::writeBytes(path, old);
            }
            platform::ScopedRecordingServices services;
            EXPECT_FALSE(failure.save(path));
            EXPECT_EQ(test::readBytes(failure.targetIsAFolder ? path + "/inside" : path), old);
            EXPECT_EQ(folder.entries(), std::vector<std::string> { name });
            if (failure.told) {
                ASSERT_EQ(services.messages.shown.size(), 1u);
                EXPECT_NE(services.messages.shown[0].text.find(path), std::string::npos);
            }
        }
    }
    // The same saves succeed without the obstacles, so the failures came from them.
    for (const char* name : { "new.tif", "new.bmp", "new.png", "new.pnx" }) {
        TempFolder folder;
        EXPECT_TRUE(save(folder / name, image)) << name;
        EXPECT_GT(std::filesystem::file_size(folder / name), 20000u) << name;
    }
}

} // namespace
} // namespace pnix
