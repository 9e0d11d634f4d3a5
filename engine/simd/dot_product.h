#pragma once

#include "engine/simd/vector_ops.h"

// The dot product of a span of taps with one signal, or with two at once, for the
// kernels that inline it into each of their copies. Two sums per signal hide the adds'
// latency; n is a whole number of vectors (callers pad their spans to `step`).
namespace dot_product
{
constexpr int step = 8;

inline __attribute__ ((always_inline)) float sumLanes (vector_ops::v8 s)
{
    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

// hx = h · x and, for stereo, hy = h · y.
template <bool stereo>
inline __attribute__ ((always_inline)) void span (const float* h, const float* x, const float* y, int n, float& hx,
                                                  float& hy) noexcept
{
    using vector_ops::load;
    using vector_ops::splat;
    using vector_ops::v8;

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
} // namespace dot_product
