#include "shading/shade_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "shading/shading_test_util.h"

namespace pnix {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A run of n random pixels whose gradients come from `gradient`, with guard bytes after the
// output so that writes past the run show.
struct RunFixture {
    std::vector<double> A, B;
    std::vector<uint8_t> colour, alpha;
    ShadeRun run{};

    RunFixture(int n, int colourStep, std::mt19937& random, double (*gradient)(std::mt19937&))
        : A(kShadeRunMax), B(kShadeRunMax), colour(size_t(n) * 5 + 4), alpha(size_t(n) * 5)
    {
        for (int i = 0; i < n; ++i) {
            A[size_t(i)] = gradient(random);
            B[size_t(i)] = gradient(random);
        }
        for (uint8_t& c : colour)
            c = uint8_t(random());
        for (uint8_t& a : alpha)
            a = uint8_t(random() % 3 == 0 ? 255 : random());
        run = {A.data(), B.data(), colour.data(), colourStep, alpha.data(), 5, n};
    }
};

double smallGradient(std::mt19937& random)
{
    return std::uniform_real_distribution<double>(-3, 3)(random);
}

double wildGradient(std::mt19937& random)
{
    static const double special[] = {0.0, -0.0, 1e-300, -1e-300, 1e300, -1e300, kInf, -kInf, kNaN, 1e154, 7.5e-155};
    if (random() % 3 == 0)
        return special[random() % std::size(special)];
    return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), int(random() % 40) - 20);
}

struct Output {
    std::vector<uint8_t> memory, device;
};

Output shade(const ShadeKernels& kernels, const ShadeConstants& constants, const ShadeRun& run, int checkerX,
             int checkerY)
{
    Output out{std::vector<uint8_t>(size_t(run.n) * 4 + 8, 0xA5), std::vector<uint8_t>(size_t(run.n) * 3 + 8, 0xA5)};
    kernels.toMemory(constants, run, out.memory.data());
    kernels.toDevice(constants, run, checkerX, checkerY, out.device.data());
    return out;
}

class ShadeKernelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (&fastestShadeKernels() == &plainShadeKernels())
            GTEST_SKIP() << "this CPU runs the plain kernels only";
    }

    // The fast kernels give the plain kernels' bytes, and neither writes past its run.
    void expectSameBytes(const LightSettings& light, double (*gradient)(std::mt19937&), uint32_t seed)
    {
        auto entries = std::make_unique<ShadeEntries>();
        buildShadeEntries(*light.diffuseTable, *light.highlightTable, *entries);
        const ShadeConstants constants{light.direction[0], light.direction[1], light.direction[2], entries.get()};
        std::mt19937 random(seed);
        for (int trial = 0; trial < 300; ++trial) {
            const int n = 1 + int(random() % kShadeRunMax);
            const int colourStep = int(random() % 3) == 0 ? 0 : 4 + int(random() % 2);
            RunFixture fixture(n, colourStep, random, gradient);
            const int checkerX = int(random() % 64), checkerY = int(random() % 64);
            const Output plain = shade(plainShadeKernels(), constants, fixture.run, checkerX, checkerY);
            const Output fast = shade(fastestShadeKernels(), constants, fixture.run, checkerX, checkerY);
            ASSERT_EQ(plain.memory, fast.memory) << "trial " << trial << ", n " << n;
            ASSERT_EQ(plain.device, fast.device) << "trial " << trial << ", n " << n;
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

}  // namespace
}  // namespace pnix
