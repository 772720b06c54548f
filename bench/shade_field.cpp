// Shades a height field read from a binary PGM (P5, 8 bits) and writes the lit picture as a
// binary PPM: the same work as ImageMagick's `convert field.pgm -shade 135x30 out.pgm`, for
// bench/shade_vs_imagemagick.sh. With --make-field SIZE it writes a test field instead.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "shading/renderer.h"

namespace {

bool readPgm(const char* path, pnix::ChannelImage& image)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    if (!(in >> magic >> w >> h >> maxValue) || magic != "P5" || maxValue != 255 || w <= 0 || h <= 0)
        return false;
    in.get();
    if (!image.allocate(w, h, pnix::MASK_GREY))
        return false;
    for (int y = 0; y < h; ++y)
        if (!in.read(reinterpret_cast<char*>(image.mutableBits()) + int64_t(y) * image.stride(), w))
            return false;
    return true;
}

bool writePpm(const char* path, const pnix::ChannelImage& shaded)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << shaded.width() << " " << shaded.height() << "\n255\n";
    std::vector<char> row(size_t(shaded.width()) * 3);
    for (int y = 0; y < shaded.height(); ++y) {
        const uint8_t* p = shaded.pixel(0, y);
        for (int x = 0; x < shaded.width(); ++x, p += 4) {
            row[size_t(x) * 3] = char(p[2]);
            row[size_t(x) * 3 + 1] = char(p[1]);
            row[size_t(x) * 3 + 2] = char(p[0]);
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
    return bool(out);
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--make-field")
        return makeField(argv[2], std::atoi(argv[3]));
    if (argc != 3) {
        std::cerr << "usage: shade_field FIELD.pgm OUT.ppm | --make-field FIELD.pgm SIZE\n";
        return 2;
    }
    pnix::ChannelImage field, shaded;
    if (!readPgm(argv[1], field)) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    // Light from azimuth 135 degrees (upper left), 30 degrees above the horizon.
    pnix::LightSettings light;
    pnix::resetLight(light);
    light.positionX = -78;
    light.positionY = -78;
    pnix::normaliseLight(light);
    if (!pnix::renderToImage(field, shaded, pnix::SHADE_GREY_AS_RELIEF, light) || !writePpm(argv[2], shaded))
        return 1;
    return 0;
}
