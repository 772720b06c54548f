#pragma once
// The per-pixel lighting of one run of pixels: from surface gradients and colours to output
// bytes. Two kernels compute it, a plain one and a four-wide one for x86-64 CPUs with AVX2; they
// do the same double operations in the same order, so their bytes are the same.
#include <cstdint>

#include "shading/light_settings.h"

namespace pnix {

// A table entry with the step to the next entry, so that interpolation reads one cache line:
// value + slope * fraction, slope = next value - value (the same double as computing it there).
struct alignas(64) ShadeEntry {
    double value[4];  // blue, green, red, unused
    double slope[4];
};

struct ShadeEntries {
    ShadeEntry diffuse[kShadeTableSize];
    ShadeEntry highlight[kShadeTableSize];
};

void buildShadeEntries(const ShadeTable& diffuse, const ShadeTable& highlight, ShadeEntries& out);

// Constants of one render call.
struct ShadeConstants {
    double lx, ly, lz;  // unit vector towards the light
    const ShadeEntries* entries;
};

// A run of at most kShadeRunMax pixels. A and B hold the gradients rounded up to a multiple of
// four entries (the kernels may read, and ignore, the entries after n).
inline constexpr int kShadeRunMax = 64;
struct ShadeRun {
    const double* A;
    const double* B;
    const uint8_t* colour;  // blue, green, red of pixel i at colour + i * colourStep; four bytes
    int colourStep;         // are read there. Step 0: one colour for the whole run
    const uint8_t* alpha;   // opacity of pixel i at alpha[i * alphaStep]
    int alphaStep;
    int n;
};

// Output of a run: four bytes per pixel (blue, green, red, opacity) into memory, or three
// (blue, green, red) mixed over the checkerboard for a device. `checkerX`, `checkerY` are the
// device coordinates of the run's first pixel.
using ShadeRunToMemory = void (*)(const ShadeConstants&, const ShadeRun&, uint8_t* out);
using ShadeRunToDevice = void (*)(const ShadeConstants&, const ShadeRun&, int checkerX, int checkerY,
                                  uint8_t* out);

struct ShadeKernels {
    ShadeRunToMemory toMemory;
    ShadeRunToDevice toDevice;
};

// The plain kernels, and the fastest this CPU runs (the plain ones when it has no AVX2).
const ShadeKernels& plainShadeKernels();
const ShadeKernels& fastestShadeKernels();

}  // namespace pnix
