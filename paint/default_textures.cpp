/*
 * Generates small tileable textures from integer value noise and writes them to disk so a new user
 * has a default texture image and a texture list. A seeded integer hash gives lattice values,
 * noise blends them smoothly, and fractal mixes two cell sizes. Per-texture lambdas turn that into
 * Pixel values, which make clamps into the channels the image mask holds. defaultTextureSet pairs
 * each image with a TextureRecord, and writeDefaultTextures saves missing images before writing
 * the list. ensureDefaultTextureFiles first copies shipped files from the shared data folder, then
 * lets the generator fill whatever is still missing without overwriting.
 */
#include "paint/default_textures.h"

#include "core/atomic_file.h"
#include "core/image_files.h"
#include "paint/texture.h"
#include "paint/texture_list.h"
#include "platform/program_folders.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <system_error>

namespace pnix {

namespace fs = std::filesystem;

namespace {

// A small integer hash: the same bytes on every machine.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed)
{
    // Products and shifts on uint32_t wrap modulo 2^32, so the result depends only on x, y and
    // seed and not on the machine's int width.
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Value noise 0..255 on a lattice of `cell` pixels that repeats every `size` pixels, smoothed
// with a cubic step in 1/256 units.
int noise(int x, int y, int size, int cell, uint32_t seed)
{
    // Lattice indices are wrapped by % cells, so the last cell blends back into the first and the
    // pattern tiles. With size 64 and cell 8 there are 8 cells, and x = 63 blends cell 7 with cell
    // 0.
    const int cells = size / cell;
    const int cx = x / cell, cy = y / cell;
    // Offset within the cell, scaled to 0..255: x = 13 with cell 8 gives 5 * 256 / 8 = 160.
    const int fx = (x % cell) * 256 / cell, fy = (y % cell) * 256 / cell;
    auto at = [&](int i, int j) { return int(hash(uint32_t(i % cells), uint32_t(j % cells), seed) & 255); };
    // This is the cubic 3t² − 2t³ on a 0..256 scale. For example t = 128 gives 128, and t = 160
    // gives 25600 * 448 / 65536 = 175.
    auto smooth = [](int t) { return t * t * (768 - 2 * t) / 65536; };
    const int sx = smooth(fx), sy = smooth(fy);
    // The weights on each axis sum to 256, so top and bottom stay within 0..255 * 256. The final
    // shift by 16 divides out both axes' weights and returns 0..255.
    const int top = at(cx, cy) * (256 - sx) + at(cx + 1, cy) * sx;
    const int bottom = at(cx, cy + 1) * (256 - sx) + at(cx + 1, cy + 1) * sx;
    return (top * (256 - sy) + bottom * sy) >> 16;
}

// Two octaves, 0..255.
int fractal(int x, int y, int size, int cell, uint32_t seed)
{
    // The second octave has half the cell size and another seed, weighted 1 to 2 against the
    // first; dividing by 3 keeps the result in 0..255. std::max stops a cell of 1 from halving to
    // 0, which would divide by zero in noise.
    return (noise(x, y, size, cell, seed) * 2 + noise(x, y, size, std::max(1, cell / 2), seed + 7)) / 3;
}

// Fields are ints so generators may overshoot; make clamps each one to 0..255. Field order b, g, r
// follows the byte order make writes, and alpha defaults to opaque.
struct Pixel {
    int b = 0, g = 0, r = 0, h = 0, a = 255;
};

ChannelImage make(int size, int mask, const std::function<Pixel(int, int)>& at)
{
    ChannelImage image;
    // An image whose allocation failed is returned unfilled.
    if (!image.allocate(size, size, mask))
        return image;
    // A negative index means the mask lacks that channel, and the field is skipped for every
    // pixel.
    const int hPos = image.channelIndex(3), aPos = image.channelIndex(4);
    // Colour bytes go to the first three positions only for masks with BGR; the grey masks here
    // carry height only.
    const bool colour = (mask & MASK_BGR) != 0;
    for (int y = 0; y < size; ++y) {
        // The row offset is computed in 64 bits so y * stride cannot overflow int on large images.
        uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
        for (int x = 0; x < size; ++x, p += image.bytesPerPixel()) {
            const Pixel v = at(x, y);
            if (colour) {
                p[0] = uint8_t(std::clamp(v.b, 0, 255));
                p[1] = uint8_t(std::clamp(v.g, 0, 255));
                p[2] = uint8_t(std::clamp(v.r, 0, 255));
            }
            if (hPos >= 0)
                p[hPos] = uint8_t(std::clamp(v.h, 0, 255));
            if (aPos >= 0)
                p[aPos] = uint8_t(std::clamp(v.a, 0, 255));
        }
    }
    return image;
}

Pixel grey(int v, int h = 0)
{
    return { v, v, v, h, 255 };
}

// Bricks of 32 x 16 in running bond, mortar 2 pixels.
Pixel brick(int x, int y, int size)
{
    // Odd rows shift by half a brick (16 px) for the running bond. For example, x = 20 in row 1
    // gives bx = 36 % 32 = 4, which lies inside a brick, not in mortar.
    const int row = y / 16, by = y % 16;
    const int bx = (x + (row % 2) * 16) % 32;
    const bool mortar = by < 2 || bx < 2;
    const int n = fractal(x, y, size, 8, 11);
    if (mortar)
        return { 170 + n / 8, 180 + n / 8, 185 + n / 8, 30 + n / 10, 255 };
    // The shade is keyed on the brick's column and row rather than the pixel, so each brick gets
    // one offset in 0..31 across all its pixels.
    const int shade = (int(hash(uint32_t((x + (row % 2) * 16) / 32), uint32_t(row), 5) & 31));
    // Bricks are reddish, with red the highest byte, and sit higher (150 and up) than the mortar
    // (30 and up), so mortar reads as grooves.
    return { 50 + n / 6, 70 + n / 5 + shade / 2, 150 + n / 4 + shade, 150 + n / 3, 255 };
}

} // namespace

ChannelImage defaultTextureImage()
{
    // A soft cobbled relief: cells of raised stones with a grey-white face that tints well.
    constexpr int size = 128;
    // A 128-px image with colour and height: light grey faces, with height drawn from the same
    // noise.
    return make(size, MASK_BGRH, [](int x, int y) {
        // Two scales: 16-px cells give the stones and 4-px cells give fine grain. Since v is
        // capped at 255, the face stays a valid grey.
        const int n = fractal(x, y, size, 16, 1);
        const int d = fractal(x, y, size, 4, 2);
        const int v = 150 + n / 3 + d / 8;
        return grey(std::min(v, 255), n * 3 / 4 + d / 4);
    });
}

std::vector<GeneratedTexture> defaultTextureSet()
{
    // Every lattice cell size used below divides 64, so each image tiles.
    constexpr int s = 64;
    std::vector<GeneratedTexture> set;
    // Each record takes its size from the generated image and asks for a mini thumbnail. Its
    // fileName stays empty until writeDefaultTextures fills it in.
    auto add = [&set](std::string name, ChannelImage image, int32_t type, int32_t biasColour, bool biasBump,
                   int32_t position) {
        GeneratedTexture t;
        t.fileName = std::move(name);
        t.image = std::move(image);
        t.record.imageType = type;
        t.record.biasColour = biasColour;
        t.record.biasBump = biasBump;
        t.record.position = position;
        t.record.miniThumbnail = true;
        t.record.width = t.image.width();
        t.record.height = t.image.height();
        set.push_back(std::move(t));
    };
    // Tintable colour: light greys whose whitish part takes the drawing colour.
    add("canvas.tif",
        make(s, MASK_BGR,
            [](int x, int y) {
                // A 2-px diagonal checker lifts alternate squares by 20 to look like weave.
                const int weave = ((x / 2 + y / 2) % 2) ? 20 : 0;
                return grey(200 + weave + fractal(x, y, s, 8, 3) / 8);
            }),
        MASK_BGR, TEXTURE_TINT_WHITISH, false, TEXTURE_FIXED);
    add("marble.tif",
        make(s, MASK_BGR,
            [](int x, int y) {
                const int n = fractal(x, y, s, 16, 4);
                // A triangle wave of period 32 along the diagonals, shifted by noise, gives vein
                // values 0..16 and so greys 150..246.
                const int vein = std::abs(((x + y + n / 2) % 32) - 16);
                return grey(150 + vein * 6);
            }),
        MASK_BGR, TEXTURE_TINT_WHITISH, false, TEXTURE_FIXED);
    // 8-px squares alternate between white and 190 grey.
    add("checks.tif", make(s, MASK_BGR, [](int x, int y) { return grey(((x / 8 + y / 8) % 2) ? 255 : 190); }),
        MASK_BGR, TEXTURE_TINT_WHITISH, false, TEXTURE_FIXED);
    // Colour with height.
    add("brick.tif", make(s, MASK_BGRH, [](int x, int y) { return brick(x, y, s); }), MASK_BGRH, 0, false,
        TEXTURE_FIXED);
    add("stones.tif",
        make(s, MASK_BGRH,
            [](int x, int y) {
                const int n = fractal(x, y, s, 16, 6);
                // Height appears only where noise exceeds 90, doubled: n = 150 gives 120.
                const int h = std::max(0, n - 90) * 2;
                return Pixel { 90 + n / 3, 110 + n / 3, 120 + n / 3, h, 255 };
            }),
        MASK_BGRH, 0, false, TEXTURE_AT_START);
    add("scales.tif",
        make(s, MASK_BGRH,
            [](int x, int y) {
                // 16-px cells, with odd columns shifted down by 8 so scales interlock. r2 is the
                // squared distance from the cell centre.
                const int cx = x % 16 - 8, cy = (y + ((x / 16) % 2) * 8) % 16 - 8;
                const int r2 = cx * cx + cy * cy;
                // Height is positive only within radius 8 and peaks at 192 at the centre.
                const int h = std::max(0, 64 - r2) * 3;
                return Pixel { 60 + h / 4, 140 + h / 4, 60, h, 255 };
            }),
        MASK_BGRH, 0, true, TEXTURE_FIXED);
    // Height only.
    add("sand.tif", make(s, MASK_GREY, [](int x, int y) { return grey(0, fractal(x, y, s, 4, 8)); }),
        MASK_GREY, 0, false, TEXTURE_SCATTERED);
    add("ribs.tif",
        make(s, MASK_GREY,
            [](int x, int y) {
                (void)y;
                // A triangle wave in x with period 16 and heights 0..240. y is unused, so the ribs
                // run vertically.
                return grey(0, std::abs(x % 16 - 8) * 30);
            }),
        MASK_GREY, 0, true, TEXTURE_FIXED);
    add("weave.tif",
        make(s, MASK_GREY,
            [](int x, int y) {
                // Squares of 8 px alternate in direction; along is the position across the thread
                // in that square.
                const bool over = ((x / 8) + (y / 8)) % 2 == 0;
                const int along = over ? y % 8 : x % 8;
                // The value is 140 − 15·|along − 4|, plus 60 on over squares: over with along 4
                // gives 200, and under with along 0 gives 80.
                return grey(0, 80 + std::abs(along - 4) * -15 + 60 + (over ? 60 : 0));
            }),
        MASK_GREY, 0, false, TEXTURE_FIXED);
    // Colour with alpha.
    add("dots.tif",
        make(s, MASK_BGRA,
            [](int x, int y) {
                const int cx = x % 16 - 8, cy = y % 16 - 8;
                // Alpha falls with squared radius: the centre gives 640 and clamps to 255, and any
                // point with r² ≥ 40 is fully transparent.
                const int a = std::clamp((40 - (cx * cx + cy * cy)) * 16, 0, 255);
                return Pixel { 255, 255, 255, 0, a };
            }),
        MASK_BGRA, TEXTURE_TINT_WHITISH | TEXTURE_FILL_TRANSPARENT, false, TEXTURE_FIXED);
    add("leaves.tif",
        make(s, MASK_BGRA,
            [](int x, int y) {
                const int n = fractal(x, y, s, 8, 9);
                // Alpha is transparent below n = 110 and opaque from n = 153, where (153 − 110) *
                // 6 reaches 255.
                const int a = std::clamp((n - 110) * 6, 0, 255);
                return Pixel { 40, 110 + n / 3, 50 + n / 4, 0, a };
            }),
        MASK_BGRA, 0, false, TEXTURE_SCATTERED);
    add("tiles.tif",
        make(s, MASK_FULL,
            [](int x, int y) {
                // Gaps of 3 px every 32 px are all zero, alpha included, so they are fully
                // transparent.
                const bool gap = x % 32 < 3 || y % 32 < 3;
                const int n = fractal(x, y, s, 8, 10);
                return gap ? Pixel { 0, 0, 0, 0, 0 }
                           : Pixel { 170 + n / 5, 120 + n / 5, 60, 120 + n / 4, 255 };
            }),
        MASK_FULL, 0, false, TEXTURE_FIXED);
    return set;
}

bool writeDefaultTextures(const fs::path& presetFolder, const fs::path& textureFolder,
    const LightSettings* thumbnailLight, bool overwrite)
{
    std::error_code ec;
    // Directory errors are ignored here; a folder that could not be made shows up as a failed save
    // below.
    fs::create_directories(presetFolder, ec);
    fs::create_directories(textureFolder, ec);
    // An error from exists counts as a missing file, so the file is written.
    auto needed = [overwrite](const fs::path& p) {
        std::error_code e;
        return overwrite || !fs::exists(p, e);
    };
    bool ok = true;
    const fs::path defaultImage = presetFolder / std::string(kDefaultTextureFile);
    if (needed(defaultImage))
        ok = saveImageFile(defaultTextureImage(), defaultImage.string()) && ok;

    const fs::path list = textureFolder / "default.gte";
    std::vector<GeneratedTexture> set = defaultTextureSet();
    TextureListContents contents;
    contents.selected = 0;
    for (GeneratedTexture& t : set) {
        const fs::path image = textureFolder / t.fileName;
        // An image that failed to save is left out of the list, and the result becomes false. An
        // image skipped because it already exists is still listed.
        if (needed(image) && !saveImageFile(t.image, image.string())) {
            ok = false;
            continue;
        }
        // The full path is kept for thumbnail building; the writer callback below makes it
        // relative again.
        t.record.fileName = image.string();
        if (thumbnailLight)
            buildTextureThumbnail(t.record, *thumbnailLight);
        contents.textures.push_back(std::move(t.record));
    }
    // Images and thumbnails are handled above even when the list already exists and is not
    // rewritten.
    if (!needed(list))
        return ok;
    // Names beginning with this folder prefix are stored relative to it, for example
    // "<textureFolder>/brick.tif" becomes "brick.tif". Other names pass through unchanged.
    const std::string folder = textureFolder.string() + "/";
    AtomicFileWriter out;
    // Short-circuiting means commit is reached only when open and the list write both succeed.
    return out.open(list.string())
        && writeTextureList(
            out, contents,
            [&folder](const std::string& name) {
                return name.compare(0, folder.size(), folder) == 0 ? name.substr(folder.size()) : name;
            },
            thumbnailLight != nullptr)
        && out.commit() && ok;
}

bool ensureDefaultTextureFiles(const LightSettings* thumbnailLight)
{
    const fs::path defaultImage
        = ResolveBesideProgram(std::string(kDefaultTextureFile), kDefaultTextureFolder);
    const fs::path list = ResolveBesideProgram("default.gte", "Texture");
    std::error_code ec;
    // When both files exist nothing else is checked, including the images the list names.
    if (fs::exists(defaultImage, ec) && fs::exists(list, ec))
        return true;
    const fs::path shared = sharedDataFolder();
    // With no shared folder, the generator alone supplies the missing files.
    if (!shared.empty()) {
        fs::create_directories(defaultImage.parent_path(), ec);
        fs::create_directories(list.parent_path(), ec);
        const fs::path shippedImage
            = shared / std::string(kDefaultTextureFolder) / std::string(kDefaultTextureFile);
        // Copy errors are ignored; the call to writeDefaultTextures below generates anything still
        // missing.
        if (!fs::exists(defaultImage, ec) && fs::is_regular_file(shippedImage, ec))
            fs::copy_file(shippedImage, defaultImage, ec);
        // The list comes with the images it names.
        const fs::path shippedFolder = shared / "Texture";
        if (!fs::exists(list, ec) && fs::is_regular_file(shippedFolder / "default.gte", ec)) {
            // Every regular file in the shipped folder is copied unless a file of that name
            // already exists, so user files are never replaced.
            for (const fs::directory_entry& entry : fs::directory_iterator(shippedFolder, ec)) {
                const fs::path target = list.parent_path() / entry.path().filename();
                std::error_code e;
                if (entry.is_regular_file(e) && !fs::exists(target, e))
                    fs::copy_file(entry.path(), target, e);
            }
        }
    }
    // With overwrite off, only files still missing after copying are generated. The result reports
    // whether those writes succeeded.
    return writeDefaultTextures(defaultImage.parent_path(), list.parent_path(), thumbnailLight, false);
}

} // namespace pnix
