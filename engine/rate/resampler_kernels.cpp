#include "engine/rate/resampler_kernels.h"

#include "engine/simd/dot_product.h"
#include "engine/simd/kernel_dispatch.h"
#include "engine/simd/vector_ops.h"

#include <cstddef>

namespace
{
using vector_ops::load;
using vector_ops::splat;
using vector_ops::v8;

// Without it GCC folds a row's load into both channels' multiplies: two loads, and loads
// are what these loops wait for. Clang folds a load with one use only, and refuses a
// 256-bit register operand in a function built for the baseline, as this one is.
inline __attribute__ ((always_inline)) void keepInRegister ([[maybe_unused]] v8& a) noexcept
{
#if BRUMMEL_HAS_AVX2_COPY && ! defined(__clang__)
    __asm__(""
            : "+x"(a));
#endif
}

template <bool stereo>
inline __attribute__ ((always_inline)) void run (const resampler_kernels::Table& t, const float* x, const float* y,
                                                 float* outX, float* outY, int count,
                                                 resampler_kernels::Position& p) noexcept
{
    auto start = p.start;
    int phase = p.phase;

    for (int i = 0; i < count; ++i)
    {
        const int row = t.rowOf[phase];
        const auto span = t.spans[row];
        const float* h = t.taps + (std::int64_t) row * t.rowLength + span.first;
        const auto from = start + span.first;
        float hy = 0.0f;
        dot_product::span<stereo> (h, x + from, stereo ? y + from : nullptr, span.count, outX[i], hy);
        if constexpr (stereo)
            outY[i] = hy;

        start += t.wholeStep;
        phase += t.fractionStep;
        if (phase >= t.up)
        {
            phase -= t.up;
            ++start;
        }
    }

    p.start = start;
    p.phase = phase;
}

inline __attribute__ ((always_inline)) void advanceGroup (const resampler_kernels::Table& t, std::int64_t& start,
                                                          int& phase) noexcept
{
    start += t.groupWholeStep;
    phase += t.groupFractionStep;
    if (phase >= t.up)
    {
        phase -= t.up;
        ++start;
    }
}

// G groups of eight outputs at once, each from its own table, so that G (2G for stereo)
// independent sums hide the adds' latency. Each output's sum runs over its group's rows
// in order, whichever group and lane it falls in. A row's input is one scalar, which the
// compiler broadcasts straight from memory, or with diagonal tables one vector.
// Row s's inputs: one for all lanes, or with diagonal tables eight consecutive ones.
template <bool diagonal>
inline __attribute__ ((always_inline)) v8 inputsOfRow (const float* x, int s) noexcept
{
    if constexpr (diagonal)
        return load<v8> (x + s);
    else
        return splat<v8> (x[s]);
}

template <size_t G, bool stereo, bool avx2, bool diagonal>
inline __attribute__ ((always_inline)) void runGroupBlock (const resampler_kernels::Table& t, const float* x,
                                                           const float* y, float* outX, float* outY,
                                                           std::int64_t& start, int& phase) noexcept
{
    const int W = t.window;
    const float* h[G];
    const float* xs[G];
    const float* ys[G];
    for (size_t g = 0; g < G; ++g)
    {
        h[g] = t.groupTaps + (std::int64_t) phase * W * 8;
        xs[g] = x + start - t.lead;
        ys[g] = stereo ? y + start - t.lead : nullptr;
        advanceGroup (t, start, phase);
    }

    v8 ax[G], ay[G];
    for (size_t g = 0; g < G; ++g)
    {
        ax[g] = splat<v8> (0.0f);
        ay[g] = splat<v8> (0.0f);
    }

    for (int s = 0; s < W; ++s)
        for (size_t g = 0; g < G; ++g)
        {
            v8 a = load<v8> (h[g] + 8 * s);
            if constexpr (stereo && avx2)
                keepInRegister (a);
            ax[g] += a * inputsOfRow<diagonal> (xs[g], s);
            if constexpr (stereo)
                ay[g] += a * inputsOfRow<diagonal> (ys[g], s);
        }

    for (size_t g = 0; g < G; ++g)
    {
        vector_ops::store (outX + 8 * (std::ptrdiff_t) g, ax[g]);
        if constexpr (stereo)
            vector_ops::store (outY + 8 * (std::ptrdiff_t) g, ay[g]);
    }
}

// Three groups at a time for stereo, four for one channel, then one at a time; a last
// partial group stores only its outputs.
template <bool stereo, bool avx2, bool diagonal>
inline __attribute__ ((always_inline)) void runGroups (const resampler_kernels::Table& t, const float* x, const float* y,
                                                       float* outX, float* outY, int count,
                                                       resampler_kernels::Position& p) noexcept
{
    constexpr size_t G = stereo ? 3 : 4;
    constexpr int groupOutputs = 8 * (int) G;
    auto start = p.start;
    int phase = p.phase;
    int i = 0;

    for (; i + groupOutputs <= count; i += groupOutputs)
        runGroupBlock<G, stereo, avx2, diagonal> (t, x, y, outX + i, stereo ? outY + i : nullptr, start, phase);

    for (; i + 8 <= count; i += 8)
        runGroupBlock<1, stereo, avx2, diagonal> (t, x, y, outX + i, stereo ? outY + i : nullptr, start, phase);

    if (i < count)
    {
        const int W = t.window;
        const float* h1 = t.groupTaps + (std::int64_t) phase * W * 8;
        v8 x1 = splat<v8> (0.0f), y1 = splat<v8> (0.0f);

        const float* x0 = x + start - t.lead;
        const float* y0 = stereo ? y + start - t.lead : nullptr;
        for (int s = 0; s < W; ++s)
        {
            const v8 a = load<v8> (h1 + 8 * s);
            x1 += a * inputsOfRow<diagonal> (x0, s);
            if constexpr (stereo)
                y1 += a * inputsOfRow<diagonal> (y0, s);
        }

        const int n = count - i;
        for (int l = 0; l < n; ++l)
        {
            outX[i + l] = x1[l];
            if constexpr (stereo)
                outY[i + l] = y1[l];
        }

        // Step to the output after the last one written.
        for (int l = 0; l < n; ++l)
        {
            start += t.wholeStep;
            phase += t.fractionStep;
            if (phase >= t.up)
            {
                phase -= t.up;
                ++start;
            }
        }
    }

    p.start = start;
    p.phase = phase;
}

template <bool avx2>
BRUMMEL_KERNEL_BODY void polyphaseBody (const resampler_kernels::Table& table, const float* x, const float* y,
                                        float* outX, float* outY, int count,
                                        resampler_kernels::Position& position) noexcept
{
    if (table.groupTaps != nullptr && table.diagonal)
    {
        if (y != nullptr)
            runGroups<true, avx2, true> (table, x, y, outX, outY, count, position);
        else
            runGroups<false, avx2, true> (table, x, y, outX, outY, count, position);
    }
    else if (table.groupTaps != nullptr)
    {
        if (y != nullptr)
            runGroups<true, avx2, false> (table, x, y, outX, outY, count, position);
        else
            runGroups<false, avx2, false> (table, x, y, outX, outY, count, position);
    }
    else if (y != nullptr)
        run<true> (table, x, y, outX, outY, count, position);
    else
        run<false> (table, x, y, outX, outY, count, position);
}
} // namespace

// The copies by hand rather than by BRUMMEL_KERNEL_COPIES: the AVX2 one keeps each row of
// taps in a register for both channels, which the baseline one cannot hold.
namespace
{
void polyphaseBaseline (const resampler_kernels::Table& table, const float* x, const float* y, float* outX,
                        float* outY, int count, resampler_kernels::Position& position) noexcept
{
    polyphaseBody<false> (table, x, y, outX, outY, count, position);
}

BRUMMEL_AVX2 void polyphaseAvx2 (const resampler_kernels::Table& table, const float* x, const float* y, float* outX,
                                 float* outY, int count, resampler_kernels::Position& position) noexcept
{
    polyphaseBody<BRUMMEL_HAS_AVX2_COPY != 0> (table, x, y, outX, outY, count, position);
}
} // namespace

namespace resampler_kernels
{
void polyphase (const Table& table, const float* x, const float* y, float* outX, float* outY, int count,
                Position& position) noexcept
{
    if (kernel_dispatch::avx2Active())
        polyphaseAvx2 (table, x, y, outX, outY, count, position);
    else
        polyphaseBaseline (table, x, y, outX, outY, count, position);
}
} // namespace resampler_kernels
