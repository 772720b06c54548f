#pragma once
// Shared by the format tests: temporary folders, files, seeded images and ImageMagick as the
// outside judge (files are handed to `convert` and its raw pixels compared with ours).
#include "core/channel_image.h"
#include "core/channel_image_test_util.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <stdlib.h>
#include <string>
#include <vector>

namespace pnix::test {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pnix-formats-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }
    // Names of the files in the folder, to find temporary files left behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::filesystem::path m_path;
};

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::string shellQuoted(const std::string& s)
{
    return "'" + s + "'";
}

inline bool magickAvailable()
{
    static const bool available = std::system("convert -version >/dev/null 2>&1") == 0;
    return available;
}

#define PNIX_REQUIRE_MAGICK()                                                                                \
    do {                                                                                                     \
        if (!::pnix::test::magickAvailable())                                                                \
            GTEST_SKIP() << "ImageMagick's convert is not installed";                                        \
    } while (0)

// Runs `convert ARGS`; true on exit status 0.
inline bool magick(const std::string& args)
{
    std::string command = "convert " + args + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// ImageMagick's reading of `file` as 8-bit samples of `format` ("rgb", "rgba", "gray"), row by
// row from the top, without padding. Empty when convert fails.
inline std::vector<uint8_t> magickPixels(const std::string& file, const std::string& format)
{
    std::string raw = file + "." + format + ".raw";
    std::string extra = format == "rgb" ? " -alpha off" : "";
    if (!magick(shellQuoted(file) + extra + " -depth 8 " + format + ":" + shellQuoted(raw)))
        return {};
    std::vector<uint8_t> bytes = readBytes(raw);
    std::filesystem::remove(raw);
    return bytes;
}

// Writes 8-bit RGBA samples as a file of ImageMagick's choosing (`out` with its format prefix and
// options before it).
inline bool magickFromRgba(int width, int height, const std::vector<uint8_t>& rgba,
    const std::string& folderFile, const std::string& options, const std::string& out)
{
    writeBytes(folderFile, rgba);
    return magick("-size " + std::to_string(width) + "x" + std::to_string(height)
        + " -depth 8 rgba:" + shellQuoted(folderFile) + " " + options + " " + shellQuoted(out));
}

// The image's channels `bits` (channel bit numbers, in output order) as packed rows, to compare
// with ImageMagick's raw output; a bit number of -1 gives 255.
inline std::vector<uint8_t> packedSamples(const ChannelImage& image, std::initializer_list<int> bits)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uint8_t* p = image.pixel(x, y);
            for (int b : bits)
                out.push_back(b < 0 ? 255 : p[image.channelIndex(b)]);
        }
    return out;
}

inline bool sameBytes(const ChannelImage& a, const ChannelImage& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.mask() != b.mask())
        return false;
    return std::equal(a.bits(), a.bits() + a.byteCount(), b.bits());
}

} // namespace pnix::test
