#include "engine/cell.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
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

std::vector<float> activations (const std::vector<float>& x)
{
    std::vector<float> y (x.size());
    RecurrentCell::applyActivation (x.data(), y.data(), (int) x.size());
    return y;
}
} // namespace

// Against tanh in double: every third float from 2⁻¹² to past the range check's edge at
// 8, a sparser walk below (where the result is x itself) and beyond it to infinity. The
// function is odd to the bit, so that covers the negative floats too.
TEST (Activation, StaysWithinItsBoundOfTanhOverTheFloats)
{
    struct Walk
    {
        float from, to;
        uint32_t stride;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Walk walks[] = { { 0.0f, 0x1p-12f, 1021 }, { 0x1p-12f, 8.5f, 3 }, { 8.5f, inf, 4099 } };

    double worst = 0.0;
    float worstAt = 0.0f;
    size_t notOdd = 0;
    std::vector<float> x, negated;

    auto check = [&] {
        const auto y = activations (x), yNegated = activations (negated);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double error = std::abs ((double) y[i] - std::tanh ((double) x[i]));
            if (! (error <= worst))
            {
                worst = error;
                worstAt = x[i];
            }
            notOdd += bitsOf (yNegated[i]) != (bitsOf (y[i]) ^ 0x80000000u) ? 1u : 0u;
        }
        x.clear();
        negated.clear();
    };

    for (const auto& walk : walks)
    {
        for (uint64_t bits = bitsOf (walk.from); bits <= bitsOf (walk.to); bits += walk.stride)
        {
            x.push_back (fromBits ((uint32_t) bits));
            negated.push_back (-x.back());
            if (x.size() == 1u << 16)
                check();
        }
        x.push_back (walk.to);
        negated.push_back (-walk.to);
        check();
    }

    EXPECT_LE (worst, RecurrentCell::activationErrorBound) << "at " << worstAt;
    EXPECT_EQ (notOdd, 0u);
    RecordProperty ("worst_abs_error", std::to_string (worst));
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
    EXPECT_EQ (y[6], 1e-40f);
    EXPECT_EQ (y[7], -1e-40f);
}
