/*
 * Computes a run of resampler outputs for one or two channels from tables the caller has built.
 * The entry point takes the grouped path when the table carries group taps, and otherwise forms
 * one dot product per output. Both paths step the same start and phase pair and write it back at
 * the end, so a following call continues at the next output. Neither path checks bounds, so the
 * caller must supply input covering every tap read.
 */
#include "engine/resampler_kernels.h"

#include "engine/dot_product.h"
#include "engine/kernel_dispatch.h"
#include "engine/vector_ops.h"

namespace
{
using vector_ops::load;
using vector_ops::splat;
using vector_ops::v8;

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
        // Taps and input are both shifted by span.first, so skipping a row's leading zeros keeps
        // each remaining tap on its own input sample.
        const float* h = t.taps + (std::int64_t) row * t.rowLength + span.first;
        const auto from = start + span.first;
        float hy = 0.0f;
        // In mono hy is only a placeholder and outY is never touched, so both y and outY may be
        // null.
        dot_product::span<stereo> (h, x + from, stereo ? y + from : nullptr, span.count, outX[i], hy);
        if constexpr (stereo)
            outY[i] = hy;

        start += t.wholeStep;
        phase += t.fractionStep;
        // One subtraction is enough, as phase and fractionStep are both below up. With up 320 and
        // down 147, phase 200 goes to 347, wraps to 27 and moves start on by one.
        if (phase >= t.up)
        {
            phase -= t.up;
            ++start;
        }
    }

    p.start = start;
    p.phase = phase;
}

// Lands where eight single steps would. With up 320 and down 147 the group step is 3 whole and 216
// phases, so phase 200 becomes 416, wraps to 96 and start moves by 4.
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

// Eight outputs per table, two tables at a time where there are sixteen, so that four
// independent sums hide the adds' latency; a last partial group stores only its outputs.
template <bool stereo>
inline __attribute__ ((always_inline)) void runGroups (const resampler_kernels::Table& t, const float* x, const float* y,
                                                       float* outX, float* outY, int count,
                                                       resampler_kernels::Position& p) noexcept
{
    auto start = p.start;
    int phase = p.phase;
    const int W = t.window;
    int i = 0;

    for (; i + 16 <= count; i += 16)
    {
        auto start2 = start;
        int phase2 = phase;
        advanceGroup (t, start2, phase2);
        // Group tables are indexed by the phase itself, not through rowOf, and each takes W rows
        // of eight floats.
        const float* h1 = t.groupTaps + (std::int64_t) phase * W * 8;
        const float* h2 = t.groupTaps + (std::int64_t) phase2 * W * 8;
        v8 x1 = splat<v8> (0.0f), x2 = splat<v8> (0.0f), y1 = splat<v8> (0.0f), y2 = splat<v8> (0.0f);

        for (int s = 0; s < W; ++s)
        {
            const v8 a = load<v8> (h1 + 8 * s), b = load<v8> (h2 + 8 * s);
            x1 += a * splat<v8> (x[start + s]);
            x2 += b * splat<v8> (x[start2 + s]);
            if constexpr (stereo)
            {
                y1 += a * splat<v8> (y[start + s]);
                y2 += b * splat<v8> (y[start2 + s]);
            }
        }

        vector_ops::store (outX + i, x1);
        vector_ops::store (outX + i + 8, x2);
        if constexpr (stereo)
        {
            vector_ops::store (outY + i, y1);
            vector_ops::store (outY + i + 8, y2);
        }

        start = start2;
        phase = phase2;
        advanceGroup (t, start, phase);
    }

    for (; i < count; i += 8)
    {
        const float* h1 = t.groupTaps + (std::int64_t) phase * W * 8;
        v8 x1 = splat<v8> (0.0f), y1 = splat<v8> (0.0f);

        // All W inputs from start are read even when fewer than eight outputs remain, so they must
        // be readable for a partial group too.
        for (int s = 0; s < W; ++s)
        {
            const v8 a = load<v8> (h1 + 8 * s);
            x1 += a * splat<v8> (x[start + s]);
            if constexpr (stereo)
                y1 += a * splat<v8> (y[start + s]);
        }

        // With a count of 21, sixteen outputs come from the paired loop and n is 5 here; storing a
        // whole vector would write three floats past the end.
        const int n = count - i < 8 ? count - i : 8;
        for (int l = 0; l < n; ++l)
        {
            outX[i + l] = x1[l];
            if constexpr (stereo)
                outY[i + l] = y1[l];
        }

        // A group step here would skip the outputs that were computed but not stored, and the next
        // call would start too late.
        if (n < 8)
        {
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
        else
        {
            advanceGroup (t, start, phase);
        }
    }

    p.start = start;
    p.phase = phase;
}

BRUMMEL_KERNEL_BODY void polyphaseBody (const resampler_kernels::Table& table, const float* x, const float* y,
                                        float* outX, float* outY, int count,
                                        resampler_kernels::Position& position) noexcept
{
    if (table.groupTaps != nullptr)
    {
        // The channel choice is made once per call, which keeps it out of the loops over outputs
        // and taps.
        if (y != nullptr)
            runGroups<true> (table, x, y, outX, outY, count, position);
        else
            runGroups<false> (table, x, y, outX, outY, count, position);
    }
    else if (y != nullptr)
        run<true> (table, x, y, outX, outY, count, position);
    else
        run<false> (table, x, y, outX, outY, count, position);
}
} // namespace

namespace resampler_kernels
{
BRUMMEL_KERNEL_COPIES (void, polyphase,
                       (const Table& table, const float* x, const float* y, float* outX, float* outY, int count,
                        Position& position),
                       (table, x, y, outX, outY, count, position))
} // namespace resampler_kernels
