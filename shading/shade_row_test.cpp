/*
 * Checks the shading kernels byte for byte. Random runs go through the plain kernels and the
 * fastest kernels, and the two must give the same memory, device and 32-bit device output. Runs
 * given as integer gradients, with or without a lit table, must give what the same gradients give
 * as doubles. RunFixture builds each run, and shade drives all three output kernels into guarded
 * buffers and checks the 32-bit device bytes against the 24-bit ones. ShadeKernelsTest compares
 * the results.
 */
#include "shading/shade_row.h"
#include "shading/shading_test_util.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace pnix {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A run of n random pixels with guard bytes after the output, so that writes past the run show.
// Gradients come from `gradient`, or with k = `integerScale` are k gx, k gy for integers of up
// to 40 in size, so that some are in a lit table and some are not.
struct RunFixture {
    // These are sized kShadeRunMax, a multiple of four, so the kernels' reads past n stay inside
    // the vectors; the entries after n stay zero.
    std::vector<double> A, B;
    std::vector<int32_t> gx, gy;
    std::vector<uint8_t> colour, alpha;
    ShadeRun run {};

    RunFixture(
        int n, std::mt19937& random, double (*gradient)(std::mt19937&), std::optional<double> integerScale)
        : A(kShadeRunMax)
        , B(kShadeRunMax)
        , gx(kShadeRunMax)
        , gy(kShadeRunMax)
        , colour(size_t(n) * 5 + 4)
        , alpha(size_t(n) * 5)
    {
        for (int i = 0; i < n; ++i) {
            if (integerScale) {
                // gx lies in [-40, 40], which reaches past kReach = 31 at both ends, so some
                // pixels miss the lit table.
                gx[size_t(i)] = int32_t(random() % 81) - 40;
                // Three times in four gy lies in [-10, 10], inside the table's reach; otherwise it
                // lies in [-40, 40].
                gy[size_t(i)] = random() % 4 ? int32_t(random() % 21) - 10 : int32_t(random() % 81) - 40;
                // This is the double product k gx, so the integer runs and these gradients
                // describe the same surface.
                A[size_t(i)] = *integerScale * double(gx[size_t(i)]);
                B[size_t(i)] = *integerScale * double(gy[size_t(i)]);
            } else {
                A[size_t(i)] = gradient(random);
                B[size_t(i)] = gradient(random);
            }
        }
        // colour holds n * 5 + 4 bytes: with the largest step, 5, pixel n - 1 reads bytes (n - 1)
        // * 5 up to (n - 1) * 5 + 3.
        for (uint8_t& c : colour)
            c = uint8_t(random());
        // With alphaStep 5, the last pixel reads alpha[(n - 1) * 5], inside the n * 5 bytes; about
        // a third of the values are fully opaque.
        for (uint8_t& a : alpha)
            a = uint8_t(random() % 3 == 0 ? 255 : random());
        // A third of the runs share one colour (step 0); the rest step 4 or 5 bytes per pixel.
        const int colourStep = int(random() % 3) == 0 ? 0 : 4 + int(random() % 2);
        // Every run starts as surface gradients (gx null); the integer test swaps in gx and gy
        // itself.
        run = { nullptr, nullptr, A.data(), B.data(), colour.data(), colourStep, alpha.data(), 5, n };
    }
};

double smallGradient(std::mt19937& random)
{
    return std::uniform_real_distribution<double>(-3, 3)(random);
}

double wildGradient(std::mt19937& random)
{
    static const double special[]
        = { 0.0, -0.0, 1e-300, -1e-300, 1e300, -1e300, kInf, -kInf, kNaN, 1e154, 7.5e-155 };
    if (random() % 3 == 0)
        return special[random() % std::size(special)];
    // A value in [-1, 1) is scaled by a power of two from 2^-20 to 2^19.
    return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), int(random() % 40) - 20);
}

struct Output {
    std::vector<uint8_t> memory, device, device32;
    bool operator==(const Output&) const = default;
};

Output shade(const ShadeKernels& kernels, const ShadeConstants& constants, const ShadeRun& run, int checkerX,
    int checkerY)
{
    // Each buffer gets 8 guard bytes of 0xA5 after the run's output, so any write past the run
    // changes them.
    Output out { std::vector<uint8_t>(size_t(run.n) * 4 + 8, 0xA5),
        std::vector<uint8_t>(size_t(run.n) * 3 + 8, 0xA5),
        std::vector<uint8_t>(size_t(run.n) * 4 + 8, 0xA5) };
    kernels.toMemory(constants, run, out.memory.data());
    kernels.toDevice(constants, run, checkerX, checkerY, out.device.data());
    kernels.toDevice32(constants, run, checkerX, checkerY, out.device32.data());
    // 32-bit device pixels are the 24-bit ones with 255 added, and nothing is written past the run.
    for (int i = 0; i < run.n; ++i) {
        EXPECT_EQ(out.device32[size_t(i) * 4 + 3], 255);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out.device32[size_t(i) * 4 + size_t(c)], out.device[size_t(i) * 3 + size_t(c)]);
    }
    // The 32-bit device guard bytes must still hold the fill.
    for (size_t i = size_t(run.n) * 4; i < out.device32.size(); ++i)
        EXPECT_EQ(out.device32[i], 0xA5);
    return out;
}

// The reference: the plain kernels computing every position.
class ShadeKernelsTest : public ::testing::Test {
protected:
    struct Setup {
        LightSettings light;
        std::unique_ptr<ShadeEntries> entries = std::make_unique<ShadeEntries>();
        ShadeConstants constants(double k = 0) const
        {
            // The table is left null, so the kernels compute every pixel from its gradients.
            return { light.direction[0], light.direction[1], light.direction[2], k, entries.get(), nullptr };
        }
    };

    static Setup setupFor(const LightSettings& light)
    {
        Setup setup { light };
        // The entries must be built before any kernel reads them through constants().
        buildShadeEntries(*light.diffuseTable, *light.highlightTable, *setup.entries);
        return setup;
    }

    // The fast kernels give the plain kernels' bytes, and neither writes past its run.
    static void expectSameBytes(const LightSettings& light, double (*gradient)(std::mt19937&), uint32_t seed)
    {
        // Without AVX2 both accessors return the same object, so there is nothing to compare.
        if (&fastestShadeKernels() == &plainShadeKernels())
            GTEST_SKIP() << "this CPU runs the plain kernels only";
        const Setup setup = setupFor(light);
        std::mt19937 random(seed);
        for (int trial = 0; trial < 300; ++trial) {
            // n runs from 1 to kShadeRunMax, so runs of every length are covered, whether or not
            // it is a multiple of four.
            const int n = 1 + int(random() % kShadeRunMax);
            RunFixture fixture(n, random, gradient, std::nullopt);
            // These vary where the run starts on the checkerboard.
            const int checkerX = int(random() % 64), checkerY = int(random() % 64);
            const Output plain
                = shade(plainShadeKernels(), setup.constants(), fixture.run, checkerX, checkerY);
            const Output fast
                = shade(fastestShadeKernels(), setup.constants(), fixture.run, checkerX, checkerY);
            ASSERT_EQ(plain, fast) << "trial " << trial << ", n " << n;
            for (size_t i = size_t(n) * 4; i < plain.memory.size(); ++i)
                ASSERT_EQ(plain.memory[i], 0xA5);
            for (size_t i = size_t(n) * 3; i < plain.device.size(); ++i)
                ASSERT_EQ(fast.device[i], 0xA5);
        }
    }
};

TEST_F(ShadeKernelsTest, GiveThePlainBytesForOrdinarySlopes)
{
    expectSameBytes(test::defaultLight(), smallGradient, 1);
}

TEST_F(ShadeKernelsTest, GiveThePlainBytesForExtremeAndNonNumericGradients)
{
    expectSameBytes(test::defaultLight(), wildGradient, 2);
}

TEST_F(ShadeKernelsTest, GiveThePlainBytesUnderABrightLowLight)
{
    // Values far above 255 and positions at both ends of the tables.
    LightSettings light;
    resetLight(light);
    light.positionX = -120;
    light.positionY = 40;
    light.lightBrightness = 400;
    light.highlightBrightness = 300;
    light.ambientBrightness = 90;
    normaliseLight(light);
    expectSameBytes(light, smallGradient, 3);
    expectSameBytes(light, wildGradient, 4);
}

// Integer gradients, computed from or looked up in a lit table, give what the surface gradients
// give, with either kernels, for ordinary and absurd apparent heights.
TEST_F(ShadeKernelsTest, IntegerGradientsAndLitTablesGiveTheComputedBytes)
{
    LightSettings light;
    resetLight(light);
    light.positionX = -78;
    light.positionY = -30; // not on a diagonal, so that swapped gradients show
    normaliseLight(light);
    const Setup setup = setupFor(light);
    // Besides two ordinary heights, k is tiny, huge, infinite and NaN, where k gx can underflow,
    // overflow or become NaN; gx = 0 times an infinite k also gives NaN.
    for (const double k : { 16.0 / 1530, 200.0 / 1530, 1e-200, 1e300, kInf, kNaN }) {
        for (const ShadeKernels* kernels : { &plainShadeKernels(), &fastestShadeKernels() }) {
            // Each kernel set builds its own table, so the table from each set is tested.
            auto table = std::make_unique<LitTable>();
            buildLitTable(*kernels, setup.constants(k), *table);
            // The seed is the same for each kernel set, so both sets see the same runs.
            std::mt19937 random(5);
            for (int trial = 0; trial < 100; ++trial) {
                const int n = 1 + int(random() % kShadeRunMax);
                RunFixture fixture(n, random, nullptr, k);
                // The reference is the plain kernels, with no table, working from the double
                // gradients A = k gx.
                const Output computed = shade(plainShadeKernels(), setup.constants(k), fixture.run, 3, 5);
                ShadeRun integers = fixture.run;
                integers.gx = fixture.gx.data();
                integers.gy = fixture.gy.data();
                // With A and B null, the run is read as integer gradients gx and gy.
                integers.A = integers.B = nullptr;
                ASSERT_EQ(computed, shade(*kernels, setup.constants(k), integers, 3, 5))
                    << "k " << k << ", trial " << trial;
                ShadeConstants withTable = setup.constants(k);
                // Pixels whose gradients are both within kReach come from the table; the others
                // are computed.
                withTable.table = table.get();
                ASSERT_EQ(computed, shade(*kernels, withTable, integers, 3, 5))
                    << "k " << k << ", trial " << trial;
            }
        }
    }
}

} // namespace
} // namespace pnix
