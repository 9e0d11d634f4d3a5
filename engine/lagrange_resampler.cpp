/*
 * Resamples a stream at a variable speed ratio, weighing five neighbouring input samples for each
 * output. prepare sizes the scratch arrays and must run before process, which lays the last five
 * samples and the new block end to end in window, fixes every output's position, gathers the
 * points by column and hands them to weighAll. history and subSamplePos carry over to the next
 * call, so blocks must arrive in stream order.
 */
#include "engine/lagrange_resampler.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int zeroPadding = 8;

// The weight of point j at the fractional offset, multiplied in the framework's order.
template <int j>
inline float weighted (float input, float offset) noexcept
{
    // The points sit at -2, -1, 0, 1 and 2, and point j skips its own factor, whose divisor would
    // be zero. At offset 0.5 point 2 weighs 1.25 × 1.5 × 0.5 × 0.75 = 0.703.
    if constexpr (j != 0) input *= (-2.0f - offset) * (1.0f / (float) (0 - j));
    if constexpr (j != 1) input *= (-1.0f - offset) * (1.0f / (float) (1 - j));
    if constexpr (j != 2) input *= (0.0f - offset) * (1.0f / (float) (2 - j));
    if constexpr (j != 3) input *= (1.0f - offset) * (1.0f / (float) (3 - j));
    if constexpr (j != 4) input *= (2.0f - offset) * (1.0f / (float) (4 - j));
    return input;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target_clones ("avx2", "default")))
#endif
void weighAll (const float* __restrict p0, const float* __restrict p1, const float* __restrict p2,
               const float* __restrict p3, const float* __restrict p4, const float* __restrict offsets,
               float* __restrict output, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float offset = offsets[i];
        float result = 0.0f;
        result += weighted<0> (p0[i], offset);
        result += weighted<1> (p1[i], offset);
        result += weighted<2> (p2[i], offset);
        result += weighted<3> (p3[i], offset);
        result += weighted<4> (p4[i], offset);
        output[i] = result;
    }
}
} // namespace

void LagrangeResampler::prepare (int maxInputSamples, int maxOutputSamples)
{
    window.assign ((size_t) (points + std::max (maxInputSamples, 0) + zeroPadding), 0.0f);
    starts.assign ((size_t) std::max (maxOutputSamples, 0), 0);
    offsets.assign ((size_t) std::max (maxOutputSamples, 0), 0.0f);
    for (auto& g : gathered)
        g.assign ((size_t) std::max (maxOutputSamples, 0), 0.0f);
}

void LagrangeResampler::reset() noexcept
{
    std::fill (std::begin (history), std::end (history), 0.0f);
    subSamplePos = 1.0;
}

int LagrangeResampler::process (double speedRatio, const float* input, float* output, int numOutput, int numInput) noexcept
{
    numInput = std::max (0, std::min (numInput, (int) window.size() - points - zeroPadding));
    numOutput = std::max (0, std::min (numOutput, (int) starts.size()));

    std::memcpy (window.data(), history, sizeof (history));
    std::memcpy (window.data() + points, input, sizeof (float) * (size_t) numInput);
    // Clears what a longer earlier block may have left after the input.
    std::fill (window.begin() + points + numInput, window.end(), 0.0f);

    // Positions first, exactly as a sample-by-sample interpolator advances them.
    const int lastStart = (int) window.size() - points;
    double pos = subSamplePos;
    int start = 0;

    for (int i = 0; i < numOutput; ++i)
    {
        // Each whole step takes in one more input sample. From position 1 at ratio 1.5, three
        // outputs start at 1, 2 and 4 with offsets 0, 0.5 and 0, and 1.5 is carried over.
        while (pos >= 1.0)
        {
            // Held at the last full set of five points, so running out of input cannot push the
            // reads past window.
            start = std::min (start + 1, lastStart);
            pos -= 1.0;
        }

        starts[(size_t) i] = start;
        offsets[(size_t) i] = (float) pos;
        pos += speedRatio;
    }

    subSamplePos = pos;

    // Gather each output's five points side by side, then weigh them in one pass that
    // the compiler vectorises.
    for (int i = 0; i < numOutput; ++i)
    {
        const float* p = window.data() + starts[(size_t) i];
        for (int j = 0; j < points; ++j)
            gathered[(size_t) j][(size_t) i] = p[j];
    }

    weighAll (gathered[0].data(), gathered[1].data(), gathered[2].data(), gathered[3].data(), gathered[4].data(),
              offsets.data(), output, numOutput);

    // The last output's five points become the next call's history; with no outputs start is 0 and
    // history is unchanged.
    std::memcpy (history, window.data() + start, sizeof (history));
    return std::min (start, numInput);
}
