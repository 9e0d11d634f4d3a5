#include "engine/resampler_kernels.h"

#include "engine/kernel_dispatch.h"
#include "engine/vector_ops.h"

namespace
{
using vector_ops::load;
using vector_ops::splat;
using vector_ops::v8;

inline __attribute__ ((always_inline)) float sumLanes (v8 s)
{
    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

// Two sums per signal hide the adds' latency; spans are whole vectors.
template <bool stereo>
inline __attribute__ ((always_inline)) void dot (const float* h, const float* x, const float* y, int n, float& hx,
                                                 float& hy) noexcept
{
    v8 x0 = splat<v8> (0.0f), x1 = splat<v8> (0.0f), y0 = splat<v8> (0.0f), y1 = splat<v8> (0.0f);
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        const v8 h0 = load<v8> (h + i), h1 = load<v8> (h + i + 8);
        x0 += h0 * load<v8> (x + i);
        x1 += h1 * load<v8> (x + i + 8);
        if constexpr (stereo)
        {
            y0 += h0 * load<v8> (y + i);
            y1 += h1 * load<v8> (y + i + 8);
        }
    }

    if (i < n)
    {
        const v8 h0 = load<v8> (h + i);
        x0 += h0 * load<v8> (x + i);
        if constexpr (stereo)
            y0 += h0 * load<v8> (y + i);
    }

    hx = sumLanes (x0 + x1);
    if constexpr (stereo)
        hy = sumLanes (y0 + y1);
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
        dot<stereo> (h, x + from, stereo ? y + from : nullptr, span.count, outX[i], hy);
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

BRUMMEL_KERNEL_BODY void polyphaseBody (const resampler_kernels::Table& table, const float* x, const float* y,
                                        float* outX, float* outY, int count,
                                        resampler_kernels::Position& position) noexcept
{
    if (y != nullptr)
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
