#pragma once
// The per-pixel lighting of one run of pixels: from surface gradients and colours to output
// bytes. Two kernels compute it, a plain one and a four-wide one for x86-64 CPUs with AVX2; they
// do the same double operations in the same order, so their bytes are the same.
#include "core/channel_image.h"
#include "shading/light_settings.h"

#include <cstdint>

namespace pnix {

// A table entry with the step to the next entry, so that interpolation reads one cache line:
// value + slope * fraction, slope = next value - value (the same double as computing it there).
struct alignas(64) ShadeEntry {
    double value[4]; // blue, green, red, unused
    double slope[4];
};

struct ShadeEntries {
    ShadeEntry diffuse[kShadeTableSize];
    ShadeEntry highlight[kShadeTableSize];
};

void buildShadeEntries(const ShadeTable& diffuse, const ShadeTable& highlight, ShadeEntries& out);

// What a pixel is lit with: the diffuse value D and the highlight value H of each channel (blue,
// green, red, unused), each interpolated between two table entries at the pixel's position.
struct alignas(64) Lit {
    double diffuse[4];
    double highlight[4];
};

// What pixels are lit with whose surface gradients are A = k gx, B = k gy for integer 3 x 3
// gradients of at most kReach in size, for one light and one k. Smooth surfaces have few distinct
// gradients, so looking them up here saves most divisions, square roots and interpolations.
struct LitTable {
    static constexpr int kReach = 31;
    static constexpr int kSide = 2 * kReach + 1;
    Lit lit[kSide * kSide]; // [(gy + kReach) * kSide + gx + kReach]
};

// Constants of one render call.
struct ShadeConstants {
    double lx, ly, lz; // unit vector towards the light
    double k; // apparent height per integer gradient step
    const ShadeEntries* entries;
    const LitTable* table; // for this light and k, or none
};

// A run of at most kShadeRunMax pixels. Its gradients are integer 3 x 3 gradients gx, gy (the
// surface gradients are A = k gx, B = k gy), or when gx is null the surface gradients A, B; either
// pair is rounded up to a multiple of four entries (the kernels may read, and ignore, the entries
// after n).
inline constexpr int kShadeRunMax = 64;
struct ShadeRun {
    const int32_t* gx;
    const int32_t* gy;
    const double* A;
    const double* B;
    const uint8_t* colour; // blue, green, red of pixel i at colour + i * colourStep; four bytes
    int colourStep; // are read there. Step 0: one colour for the whole run
    const uint8_t* alpha; // opacity of pixel i at alpha[i * alphaStep]
    int alphaStep;
    int n;
};

// Output of a run: four bytes per pixel (blue, green, red, opacity) into memory, or three
// (blue, green, red) mixed over the checkerboard for a device, or the same three and 255 for a
// device of 32-bit pixels. `checkerX`, `checkerY` are the device coordinates of the run's first
// pixel.
using ShadeRunToMemory = void (*)(const ShadeConstants&, const ShadeRun&, uint8_t* out);
using ShadeRunToDevice
    = void (*)(const ShadeConstants&, const ShadeRun&, int checkerX, int checkerY, uint8_t* out);

// What n pixels are lit with, from their surface gradients (n a multiple of four; the table is not
// used).
using ShadeLighting = void (*)(const ShadeConstants&, const double* A, const double* B, int n, Lit* out);

struct ShadeKernels {
    ShadeRunToMemory toMemory;
    ShadeRunToDevice toDevice;
    ShadeRunToDevice toDevice32;
    ShadeLighting lighting;
};

// Fills the table for the constants' light and k.
void buildLitTable(const ShadeKernels& kernels, const ShadeConstants& constants, LitTable& out);

// The plain kernels, and the fastest this CPU runs (the plain ones when it has no AVX2).
const ShadeKernels& plainShadeKernels();
const ShadeKernels& fastestShadeKernels();

} // namespace pnix
