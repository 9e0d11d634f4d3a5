/*
 * Compares the cell's activation and gate functions with double-precision formulas, over a sweep
 * of float bit patterns and at a few special inputs. Both functions share one signature, so a
 * table pairs each with its formula and bound, and one loop tests them. Inputs and their negations
 * are gathered in batches, evaluated by array, and folded into a running error that is checked
 * against the bound and recorded as a test property.
 */
#include "engine/cell.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Copies the bytes, since reading the integer through a float pointer would break the aliasing
// rules.
float fromBits (uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOf (float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

using Apply = void (*) (const float*, float*, int) noexcept;

// The output is sized before the call because the function writes through a raw pointer; the
// length must fit an int.
std::vector<float> applied (Apply f, const std::vector<float>& x)
{
    std::vector<float> y (x.size());
    f (x.data(), y.data(), (int) x.size());
    return y;
}

std::vector<float> activations (const std::vector<float>& x)
{
    return applied (RecurrentCell::applyActivation, x);
}

// The cell's two functions, what each stands for, and how far it may stray from it.
struct Function
{
    const char* name;
    Apply apply;
    double (*exact) (double);
    double bound;
};

const Function functions[] = {
    { "tanh", RecurrentCell::applyActivation, [] (double x) { return std::tanh (x); }, RecurrentCell::activationErrorBound },
    { "gate", RecurrentCell::applyGate, [] (double x) { return 1.0 / (1.0 + std::exp (-2.0 * x)); },
      RecurrentCell::gateErrorBound },
};
} // namespace

// Against tanh and σ(2x) in double: every third float from 2⁻¹² to past the range
// check's edge, a sparser walk below (where tanh's result is x itself) and beyond it to
// infinity, each also negated. tanh is odd to the bit.
TEST (Activation, StaysWithinItsBoundOverTheFloats)
{
    struct Walk
    {
        float from, to;
        uint32_t stride;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Walk walks[] = { { 0.0f, 0x1p-12f, 1021 }, { 0x1p-12f, 8.5f, 3 }, { 8.5f, inf, 4099 } };

    for (const auto& function : functions)
    {
        double worst = 0.0;
        float worstAt = 0.0f;
        size_t notOdd = 0;
        std::vector<float> x, negated;

        auto check = [&] {
            const auto y = applied (function.apply, x), yNegated = applied (function.apply, negated);
            for (size_t i = 0; i < x.size(); ++i)
            {
                const double error = std::max (std::abs ((double) y[i] - function.exact ((double) x[i])),
                                               std::abs ((double) yNegated[i] - function.exact ((double) negated[i])));
                if (! (error <= worst))
                {
                    worst = error;
                    worstAt = x[i];
                }
                // Compares bits because == treats 0.0f and -0.0f as equal. Flipping the top bit
                // negates: 0x3F800000 (1.0f) becomes 0xBF800000 (-1.0f).
                notOdd += bitsOf (yNegated[i]) != (bitsOf (y[i]) ^ 0x80000000u) ? 1u : 0u;
            }
            x.clear();
            negated.clear();
        };

        for (const auto& walk : walks)
        {
            // Non-negative floats sort in the same order as their bit patterns, so adding the
            // stride to the bits skips that many representable values, whatever their magnitude.
            for (uint64_t bits = bitsOf (walk.from); bits <= bitsOf (walk.to); bits += walk.stride)
            {
                x.push_back (fromBits ((uint32_t) bits));
                negated.push_back (-x.back());
                if (x.size() == 1u << 16)
                    check();
            }
            // A stride can step over the end of its range, as the last one does with infinity, so
            // the end is added by hand. This also flushes the final partial batch.
            x.push_back (walk.to);
            negated.push_back (-walk.to);
            check();
        }

        EXPECT_LE (worst, function.bound) << function.name << " at " << worstAt;
        // The gate is not odd: it gives 0.5 at zero, and negating x gives one minus the result.
        if (function.apply == RecurrentCell::applyActivation)
        {
            EXPECT_EQ (notOdd, 0u);
        }
        char text[32];
        std::snprintf (text, sizeof text, "%.3e", worst);
        RecordProperty (std::string ("worst_abs_error_") + function.name, text);
    }
}

// Zero keeps its sign, and what has no tanh saturates rather than reaching the state.
TEST (Activation, SpecialValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> x { 0.0f, -0.0f, inf, -inf, nan, -nan, 1e-40f, -1e-40f };
    const auto y = activations (x);

    EXPECT_EQ (bitsOf (y[0]), bitsOf (0.0f));
    EXPECT_EQ (bitsOf (y[1]), bitsOf (-0.0f));
    EXPECT_EQ (y[2], 1.0f);
    EXPECT_EQ (y[3], -1.0f);
    EXPECT_EQ (std::abs (y[4]), 1.0f);
    EXPECT_EQ (std::abs (y[5]), 1.0f);
    // 1e-40f is subnormal, so flushing such values to zero would fail here.
    EXPECT_EQ (y[6], 1e-40f);
    EXPECT_EQ (y[7], -1e-40f);

    const auto z = applied (RecurrentCell::applyGate, x);
    EXPECT_EQ (z[0], 0.5f);
    EXPECT_EQ (z[1], 0.5f);
    EXPECT_EQ (z[2], 1.0f);
    EXPECT_EQ (z[3], 0.0f);
    // A NaN may land on either end of the gate's range, but not between.
    for (int i : { 4, 5 })
        EXPECT_TRUE (z[(size_t) i] == 0.0f || z[(size_t) i] == 1.0f) << z[(size_t) i];
}
