// Shades a height field read from a binary PGM (P5, 8 bits) and writes the lit picture as a
// 32-bit BMP, the renderer's own pixel layout: the same work as ImageMagick's
// `convert field.pgm -shade 135x30 out.pgm`, for bench/shade_vs_imagemagick.sh.
// With --make-field SIZE it writes a test field instead.
#include "core/byte_io.h"
#include "shading/renderer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The height field of a binary PGM, mapped from the file rather than copied: the renderer reads
// each height about once, so copying would only add a pass over fresh memory.
struct MappedField {
    void* map = MAP_FAILED;
    size_t size = 0;
    pnix::ConstPlaneView view;
    ~MappedField()
    {
        if (map != MAP_FAILED)
            munmap(map, size);
    }
};

bool mapPgm(const char* path, MappedField& field)
{
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat info { };
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
        field.size = size_t(info.st_size);
        field.map = mmap(nullptr, field.size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    close(fd);
    if (field.map == MAP_FAILED)
        return false;
    const char* bytes = static_cast<const char*>(field.map);
    int w = 0, h = 0, maxValue = 0, header = 0;
    const std::string start(bytes, std::min<size_t>(field.size, 64));
    if (std::sscanf(start.c_str(), "P5 %d %d %d%n", &w, &h, &maxValue, &header) != 3 || maxValue != 255
        || w <= 0 || h <= 0 || uint64_t(header) + 1 + uint64_t(w) * uint64_t(h) > field.size)
        return false;
    field.view = { w, h, reinterpret_cast<const uint8_t*>(bytes) + header + 1, w, 1, pnix::MASK_GREY };
    return true;
}

// The header of a top-down 32-bit BMP of w x h pixels (blue, green, red, opacity), whose rows are
// exactly the renderer's output rows; false when the file would pass 4 GB.
bool bmpHeader(int w, int h, uint8_t (&header)[54])
{
    const uint64_t imageBytes = uint64_t(w) * uint64_t(h) * 4;
    if (imageBytes + sizeof header > UINT32_MAX)
        return false;
    std::memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    pnix::storeLE32(header + 2, uint32_t(imageBytes + sizeof header));
    pnix::storeLE32(header + 10, sizeof header);
    pnix::storeLE32(header + 14, 40);
    pnix::storeLE32(header + 18, uint32_t(w));
    pnix::storeLE32(header + 22, uint32_t(-h)); // negative: rows from the top
    pnix::storeLE16(header + 26, 1);
    pnix::storeLE16(header + 28, 32);
    pnix::storeLE32(header + 34, uint32_t(imageBytes));
    pnix::storeLE32(header + 38, 2835);
    pnix::storeLE32(header + 42, 2835);
    return true;
}

// Shades the field in bands and writes each band while the next one renders: bands of 128 rows
// (two tile rows) pass between the renderer and the writer through two buffers.
bool shadeToBmp(const pnix::ConstPlaneView& source, const pnix::LightSettings& light, const char* path)
{
    constexpr int kBandRows = 128;
    const int w = source.width, h = source.height;
    uint8_t header[54];
    if (!bmpHeader(w, h, header))
        return false;
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    std::fwrite(header, 1, sizeof header, out);

    std::vector<uint8_t> bands[2];
    std::mutex lock;
    std::condition_variable changed;
    int rendered = 0, written = 0; // bands
    const int bandCount = (h + kBandRows - 1) / kBandRows;
    bool ok = true;

    std::thread writer([&] {
        for (int band = 0; band < bandCount; ++band) {
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return rendered > band; });
            }
            const std::vector<uint8_t>& rows = bands[band % 2];
            const bool wrote = std::fwrite(rows.data(), 1, rows.size(), out) == rows.size();
            std::lock_guard guard(lock);
            ok = ok && wrote;
            written = band + 1;
            changed.notify_all();
        }
    });
    for (int band = 0; band < bandCount; ++band) {
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return written >= band - 1; });
        }
        const int top = band * kBandRows, bottom = std::min(h, top + kBandRows);
        std::vector<uint8_t>& bgra = bands[band % 2];
        bgra.resize(size_t(w) * 4 * size_t(bottom - top));
        pnix::ShadeRequest request;
        request.source = source;
        request.output = { w, bottom - top, bgra.data(), w * 4, 4, pnix::MASK_BGRA };
        request.toMemory = true;
        request.sourceRect = { 0, top, w, bottom };
        request.light = &light;
        pnix::renderShading(request);
        std::lock_guard guard(lock);
        rendered = band + 1;
        changed.notify_all();
    }
    writer.join();
    return std::fclose(out) == 0 && ok;
}

int makeField(const char* path, int size)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5 " << size << " " << size << " 255\n";
    std::vector<char> row(static_cast<size_t>(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            row[size_t(x)] = char(int(127.5 + 127.5 * std::sin(x * 0.013) * std::cos(y * 0.021)));
        out.write(row.data(), size);
    }
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--make-field")
        return makeField(argv[2], std::atoi(argv[3]));
    if (argc != 3) {
        std::cerr << "usage: shade_field FIELD.pgm OUT.bmp | --make-field FIELD.pgm SIZE\n";
        return 2;
    }
    MappedField field;
    if (!mapPgm(argv[1], field)) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    // Light from azimuth 135 degrees (upper left), 30 degrees above the horizon.
    pnix::LightSettings light;
    pnix::resetLight(light);
    light.positionX = -78;
    light.positionY = -78;
    pnix::normaliseLight(light);
    return shadeToBmp(field.view, light, argv[2]) ? 0 : 1;
}
