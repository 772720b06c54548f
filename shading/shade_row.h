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

// Where a pixel reads the two tables: entry and fraction of each.
struct TablePosition {
    double diffuseFraction, highlightFraction;
    int32_t diffuseEntry, highlightEntry;
};

// The positions of pixels whose surface gradients are A = k gx, B = k gy for integer 3 x 3
// gradients of at most kReach in size, for one light vector and one k. Smooth surfaces have few
// distinct gradients, so looking positions up here saves most divisions and square roots.
struct PositionTable {
    static constexpr int kReach = 31;
    static constexpr int kSide = 2 * kReach + 1;
    double lx, ly, lz, k;
    TablePosition positions[kSide * kSide];  // [(gy + kReach) * kSide + gx + kReach]
};

// Constants of one render call.
struct ShadeConstants {
    double lx, ly, lz;  // unit vector towards the light
    const ShadeEntries* entries;
    const PositionTable* positions;  // for this light vector and k, or none
};

// A run of at most kShadeRunMax pixels. A and B hold the gradients rounded up to a multiple of
// four entries (the kernels may read, and ignore, the entries after n).
inline constexpr int kShadeRunMax = 64;
struct ShadeRun {
    const double* A;
    const double* B;
    const int32_t* gx;      // with a position table: A = k gx, B = k gy with the table's k, or
    const int32_t* gy;      // none when the run's gradients are not all of that form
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

// Table positions of n pixels from their gradients (A and B as for a run).
using ShadePositions = void (*)(const ShadeConstants&, const double* A, const double* B, int n, TablePosition* out);

struct ShadeKernels {
    ShadeRunToMemory toMemory;
    ShadeRunToDevice toDevice;
    ShadePositions positions;
};

// Fills the table for the kernels' light vector and k.
void buildPositionTable(const ShadeKernels& kernels, double lx, double ly, double lz, double k, PositionTable& out);

// The plain kernels, and the fastest this CPU runs (the plain ones when it has no AVX2).
const ShadeKernels& plainShadeKernels();
const ShadeKernels& fastestShadeKernels();

}  // namespace pnix
