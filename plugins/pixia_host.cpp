/*
 * Hosts one external filter run over five-byte pixels (blue, green, red, height, opacity).
 * runPixiaFilter checks the channel mask and image shapes, loads the library, learns the interface
 * version from FilterGetTitle and, unless repeating, asks FilterOption, then gives FilterProc
 * either one packed bottom-up 24-bit bitmap (version below 10) or tables of line callbacks. The
 * callbacks reach the run only through the global g_run, which RunScope sets for the run and
 * clears on every return, so they serve one run at a time. Reads come from strokeBase and writes
 * land in image, clipped to the filtered rectangle; blendWithBase then weighs the result against
 * strokeBase.
 */
#include "plugins/pixia_host.h"

#include "platform/report.h"
#include "platform/services.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace pnix {

namespace {

// Byte offsets inside a pixel; every pixel is 5 bytes, which is why the loops step by 5.
constexpr int kBlue = 0, kGreen = 1, kRed = 2, kHeight = 3, kAlpha = 4;

// The state of the one run in progress, read by the callbacks.
struct RunState {
    // Where writeLine and writeAlphaLine store.
    PlaneView image;
    // Source of the read callbacks, which are clipped to its whole bounds rather than to rect, so
    // a filter may read pixels around the rectangle.
    ConstPlaneView base;
    Rect rect; // the filtered rectangle: origin of line coordinates, and where writes land
    // The mask without bit 16: 7 means blue, green and red together, otherwise exactly one of 1,
    // 2, 4 or 8.
    int mode = 7; // 7 or one channel bit
    int channel = 0; // byte of the single channel
};
// Null outside a run; each callback then returns 1 without touching anything.
RunState* g_run = nullptr;

// Columns [first, last] of a line of row `y`, clipped to [left, right); false when nothing is left.
// Coordinates are added in 64 bits, so a filter's extreme values clip instead of overflowing.
bool clipLine(int32_t y, int32_t x0, int32_t x1, const Rect& within, int64_t& row, int64_t& first,
    int64_t& last, int64_t& skip)
{
    const Rect& r = g_run->rect;
    row = int64_t(y) + r.top;
    const int64_t start = int64_t(x0) + r.left;
    const int64_t end = int64_t(x1) + r.left;
    // Reversed spans and spans or rows wholly outside `within` are dropped. The sums are 64-bit,
    // so x0 near INT32_MAX plus a positive left lands past the right edge instead of wrapping to a
    // negative column.
    if (row < within.top || row >= within.bottom || x1 < x0 || end < within.left || start >= within.right)
        return false;
    first = std::max<int64_t>(start, within.left);
    last = std::min<int64_t>(end, within.right - 1);
    skip = first - start;
    return true;
}

// Fills 3 bytes per pixel of a buffer the filter indexes from x0: colour mode copies blue, green,
// red in that order, one channel repeats its byte three times. Clipped-away buffer pixels keep
// what the filter put there, and the answer is 1 even when nothing was read.
int32_t readLine(int32_t y, int32_t x0, int32_t x1, uint8_t* buffer)
{
    int64_t row, first, last, skip;
    if (!g_run || !buffer || !clipLine(y, x0, x1, g_run->base.bounds(), row, first, last, skip))
        return 1;
    const ConstPlaneView& base = g_run->base;
    const uint8_t* p = base.pixel(int(first), int(row));
    uint8_t* out = buffer + skip * 3;
    if (g_run->mode == 7) {
        for (int64_t x = first; x <= last; ++x, p += 5, out += 3) {
            out[0] = p[kBlue];
            out[1] = p[kGreen];
            out[2] = p[kRed];
        }
    } else {
        const int c = g_run->channel;
        for (int64_t x = first; x <= last; ++x, p += 5, out += 3)
            out[0] = out[1] = out[2] = p[c];
    }
    return 1;
}

// One byte per pixel; with a single channel the filter sees full opacity (255) instead of the
// image's alpha.
int32_t readAlphaLine(int32_t y, int32_t x0, int32_t x1, uint8_t* buffer)
{
    int64_t row, first, last, skip;
    if (!g_run || !buffer || !clipLine(y, x0, x1, g_run->base.bounds(), row, first, last, skip))
        return 1;
    uint8_t* out = buffer + skip;
    if (g_run->mode != 7) {
        std::memset(out, 255, size_t(last - first + 1));
        return 1;
    }
    const uint8_t* p = g_run->base.pixel(int(first), int(row)) + kAlpha;
    for (int64_t x = first; x <= last; ++x, p += 5)
        *out++ = *p;
    return 1;
}

// Clipped to the filtered rectangle, not the image, so nothing outside it changes. With one
// channel it stores the integer mean of the three bytes: 10, 20, 30 store 20.
int32_t writeLine(int32_t y, int32_t x0, int32_t x1, uint8_t* buffer)
{
    int64_t row, first, last, skip;
    if (!g_run || !buffer || !clipLine(y, x0, x1, g_run->rect, row, first, last, skip))
        return 1;
    uint8_t* p = g_run->image.pixel(int(first), int(row));
    const uint8_t* in = buffer + skip * 3;
    if (g_run->mode == 7) {
        for (int64_t x = first; x <= last; ++x, p += 5, in += 3) {
            p[kBlue] = in[0];
            p[kGreen] = in[1];
            p[kRed] = in[2];
        }
    } else {
        const int c = g_run->channel;
        for (int64_t x = first; x <= last; ++x, p += 5, in += 3)
            p[c] = uint8_t((in[0] + in[1] + in[2]) / 3);
    }
    return 1;
}

// Ignored unless the mode is 7; the alpha written here may still be replaced when blendWithBase
// restores the old opacity.
int32_t writeAlphaLine(int32_t y, int32_t x0, int32_t x1, uint8_t* buffer)
{
    int64_t row, first, last, skip;
    if (!g_run || !buffer || g_run->mode != 7 || !clipLine(y, x0, x1, g_run->rect, row, first, last, skip))
        return 1;
    uint8_t* p = g_run->image.pixel(int(first), int(row)) + kAlpha;
    const uint8_t* in = buffer + skip;
    for (int64_t x = first; x <= last; ++x, p += 5)
        *p = *in++;
    return 1;
}

// Fills slot 2 of both line tables and answers 1.
int32_t answerOne()
{
    return 1;
}

// Only progress messages are answered, others get 0. For request 14 a non-null lparam is read as a
// NUL-terminated text; the same lparam is also passed, converted to int, as the value.
intptr_t sendToStatus(PnixWindow*, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message != PNIX_MSG_PROGRESS)
        return 0;
    std::string_view text;
    if (wparam == 14 && lparam)
        text = reinterpret_cast<const char*>(lparam);
    return platform::status().progressRequest(int(wparam), int(lparam), text);
}

// Blends the filtered rectangle with the image before: w = s · a / 255 from the selection value s
// (255 without one) and the old opacity a; each byte that changed becomes
// ((255 - w) · before + w · filtered) / 255; the old opacity comes back when `restoreAlpha`.
void blendWithBase(const PixiaRunTarget& t, const Rect& r, bool restoreAlpha)
{
    const bool selected = !t.selection.isEmpty();
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* p = t.image.pixel(r.left, y);
        const uint8_t* b = t.strokeBase.pixel(r.left, y);
        // The selection has one byte per pixel, so s steps by 1 while p and b step by 5.
        const uint8_t* s = selected ? t.selection.pixel(r.left, y) : nullptr;
        for (int x = r.left; x < r.right; ++x, p += 5, b += 5) {
            const unsigned sv = s ? *s++ : 255;
            // Worked numbers: s 128 with opacity 255 gives w 128, so before 0 and filtered 255
            // become (127·0 + 128·255)/255 = 128; s 255 with opacity 51 gives w 51. A pixel with s
            // 0 or opacity 0 keeps its old bytes.
            const unsigned w = sv * b[kAlpha] / 255;
            for (int c = 0; c < 5; ++c) {
                // A byte equal to its old value would come out unchanged from the formula anyway,
                // so only changed bytes are computed.
                if (p[c] != b[c])
                    p[c] = uint8_t(((255 - w) * b[c] + w * p[c]) / 255);
            }
            // Done after the blend, so any opacity the filter wrote is discarded.
            if (restoreAlpha)
                p[kAlpha] = b[kAlpha];
        }
    }
}

// A line-callback filter that fails may already have written into the image; the rectangle is
// copied back from strokeBase, width·5 bytes per row.
void copyBaseBack(const PixiaRunTarget& t, const Rect& r)
{
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(t.image.pixel(r.left, y), t.strokeBase.pixel(r.left, y), size_t(r.width()) * 5);
}

// Only `a` is lower-cased (ASCII A to Z), so `b` must already be lower case.
bool equalsFolded(const std::string& a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        if (c != b[i])
            return false;
    }
    return true;
}

// Sets g_run for the scope's lifetime and clears it on every return path after it, early returns
// included.
struct RunScope {
    explicit RunScope(RunState& state) { g_run = &state; }
    ~RunScope() { g_run = nullptr; }
};

} // namespace

PnixWindow statusWindow(uint64_t nativeId)
{
    return { nativeId, sendToStatus };
}

// 7 is blue, green and red; 8 height alone; 23 is 7 plus bit 16, the opacity. runPixiaFilter also
// accepts 1, 2 and 4.
bool pixiaAvailable(int channelMask)
{
    return channelMask == 7 || channelMask == 8 || channelMask == 23;
}

// Trace: "/a/filter/x/f.so" gives folder "/a/filter/x" with parent "filter", returned without a
// trailing slash; "/a/filter/f.so" has parent "a" and falls back. A path with no slash or only a
// leading one ("/f.so") falls back too.
std::string pixiaFilterFolder(const std::string& filePath, const std::string& presetFolder)
{
    const size_t slash = filePath.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = filePath.substr(0, slash);
        const size_t parentEnd = folder.rfind('/');
        if (parentEnd != std::string::npos && parentEnd > 0) {
            // parentEnd > 0 keeps parentEnd - 1 valid; with no earlier slash the parent name
            // starts at the string's beginning.
            const size_t parentStart = folder.rfind('/', parentEnd - 1);
            const std::string parent = folder.substr(parentStart == std::string::npos ? 0 : parentStart + 1,
                parentEnd - (parentStart == std::string::npos ? 0 : parentStart + 1));
            if (equalsFolded(parent, "filter"))
                return folder;
        }
    }
    // An empty preset folder stays empty; otherwise it ends in exactly one added slash: "/p"
    // becomes "/p/".
    if (presetFolder.empty() || presetFolder.back() == '/')
        return presetFolder;
    return presetFolder + "/";
}

bool runPixiaFilter(const PixiaFilterEntry& entry, int channelMask, bool repeat, const PixiaRunTarget& target,
    const PixiaHostEnvironment& env, Rect* changed)
{
    // Bit 16 marks opacity and the low four bits pick the channels: 23 gives alphaSelected and
    // mode 7.
    const bool alphaSelected = (channelMask & 16) != 0;
    const int mode = channelMask & 15;
    if (mode != 7 && mode != 1 && mode != 2 && mode != 4 && mode != 8) {
        platform::showMessage(kPixiaChannelMessage);
        return false;
    }
    // Both images must hold all five planes (mask 31) and match in size, since the callbacks index
    // strokeBase and image with the same coordinates; this refusal shows no message.
    if (!target.image.maskIs(31) || !target.strokeBase.maskIs(31)
        || target.image.width != target.strokeBase.width || target.image.height != target.strokeBase.height)
        return false;
    platform::LibraryLoader& loader = env.libraries ? *env.libraries : platform::systemLibraries();
    platform::LoadedLibrary library(loader, entry.filePath);
    if (!library) {
        ShowFormattedMessage(kPixiaLoadMessage, entry.filePath);
        return false;
    }
    BusyStatus busy(entry.title); // with the wait cursor
    PnixWindow ownWindow = statusWindow(0);
    PnixWindow* window = env.window ? env.window : &ownWindow;

    const auto getTitle = reinterpret_cast<PnixFilterGetTitle>(library.symbol("FilterGetTitle"));
    const auto option = reinterpret_cast<PnixFilterOption>(library.symbol("FilterOption"));
    void* proc = library.symbol("FilterProc");
    // Stays 0 when there is no FilterGetTitle, which selects the bitmap path below.
    int32_t version = 0;
    if (getTitle) {
        char title[256] = {};
        int32_t options = 1;
        getTitle(window, title, &options, &version);
    }
    const std::string folder = pixiaFilterFolder(entry.filePath, env.presetFolder);
    // Asked before any pixel is touched, so a 0 leaves the image unchanged; a library without
    // FilterOption just goes on.
    if (!repeat && entry.titleValue != 0 && option && option(window, folder.c_str(), 0) == 0)
        return false;
    if (!proc)
        return false;

    const Rect whole = target.image.bounds();
    // A selection's bounds are clipped to the image; an empty rectangle ends the run.
    const Rect rect = target.selectionBounds ? target.selectionBounds->intersected(whole) : whole;
    if (rect.isEmpty())
        return false;
    RunState state { target.image, target.strokeBase, rect, mode, 0 };
    // Mode 7 yields kHeight here, but every callback tests mode == 7 first and then never reads
    // channel.
    state.channel = mode == 1 ? kBlue : mode == 2 ? kGreen : mode == 4 ? kRed : kHeight;
    RunScope scope(state);

    bool ok = false;
    if (version < 10) {
        const uint64_t w = uint64_t(rect.width()), h = uint64_t(rect.height());
        // Rows are padded to a multiple of 4 bytes, as 3w + w % 4 ≡ 4w (mod 4): width 3 gives 9 +
        // 3 = 12, width 5 gives 15 + 1 = 16.
        const uint64_t rowBytes = 3 * w + w % 4;
        // The 40-byte header plus h rows, zero-filled by the trailing (); nothrow turns a failed
        // allocation into the ENOMEM report below.
        std::unique_ptr<uint8_t[]> bitmap(new (std::nothrow) uint8_t[size_t(40 + rowBytes * h)]());
        if (!bitmap) {
            ReportSystemError(ENOMEM);
            return false;
        }
        PnixBitmapHeader header {};
        header.size = 40;
        header.width = int32_t(w);
        header.height = int32_t(h);
        header.planes = 1;
        header.bitCount = 24;
        std::memcpy(bitmap.get(), &header, sizeof header);
        uint8_t* rows = bitmap.get() + 40;
        // Bitmap rows run bottom-up: row i holds rectangle line h-1-i, so row 0 is the rectangle's
        // bottom line.
        for (uint64_t i = 0; i < h; ++i)
            readLine(int32_t(h - 1 - i), 0, int32_t(w - 1), rows + i * rowBytes);
        ok = reinterpret_cast<PnixFilterProcBitmap>(proc)(
                 window, reinterpret_cast<PnixBitmapHeader*>(bitmap.get()), 0, folder.c_str(), 0)
            != 0;
        // Only a successful filter's bitmap is written back; on this path a failure never touched
        // the image.
        if (ok) {
            for (uint64_t i = 0; i < h; ++i)
                writeLine(int32_t(h - 1 - i), 0, int32_t(w - 1), rows + i * rowBytes);
        }
    } else {
        // Slot 3 and any later slots of both tables stay null from the {} initialisation.
        PnixFilterImage image { rect.width(), rect.height(), 24 };
        PnixLineTable write {}, read {};
        write.slot[0] = reinterpret_cast<void*>(&writeLine);
        write.slot[1] = reinterpret_cast<void*>(&writeAlphaLine);
        write.slot[2] = reinterpret_cast<void*>(&answerOne);
        read.slot[0] = reinterpret_cast<void*>(&readLine);
        read.slot[1] = reinterpret_cast<void*>(&readAlphaLine);
        read.slot[2] = reinterpret_cast<void*>(&answerOne);
        ok = reinterpret_cast<PnixFilterProcLines>(proc)(window, &image, &write, &read, folder.c_str(), 0)
            != 0;
        if (!ok)
            copyBaseBack(target, rect);
    }
    if (!ok)
        return false;
    // No blend only when opacity is selected and there is no selection, so the filter's bytes,
    // opacity included, stay as written. restoreAlpha is off when opacity is selected or for
    // height alone (mode 8).
    if (target.selectionBounds || !alphaSelected)
        blendWithBase(target, rect, !alphaSelected && mode != 8);
    if (changed)
        *changed = rect;
    return true;
}

} // namespace pnix
