#include "engine/convolution/convolution_head.h"

#include "engine/simd/kernel_dispatch.h"
#include "engine/simd/vector_ops.h"

#include <cstddef>

namespace
{
using vector_ops::v8;
using vector_ops::load;
using vector_ops::store;

// One residue r of the taps for K vectors of outputs: the taps r + 8q meet the input
// vectors at xr + 8(k − q), xr = x + i − r. As q grows, one new vector enters a window of K
// held in registers and the oldest leaves. The taps come splatted, so each is one aligned
// vector operand and needs no register.
template <int K, bool first>
BRUMMEL_KERNEL_BODY void headResidue (const v8* taps, const float* xr, v8* acc) noexcept
{
    constexpr int Q = convolution_head::length / 8;
    v8 window[(std::size_t) K];
    for (int k = 0; k < K; ++k)
        window[k] = load<v8> (xr + 8 * k);

#pragma GCC unroll 16
    for (int q = 0; q < Q; ++q)
    {
        // Slot (k − q) mod K holds the vector at xr + 8(k − q).
        if (q > 0)
            window[((-q) % K + K) % K] = load<v8> (xr - 8 * q);

#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
        {
            const v8 product = taps[8 * q] * window[((k - q) % K + K) % K];
            acc[k] = first && q == 0 ? product : acc[k] + product;
        }
    }
}

template <int K>
BRUMMEL_KERNEL_BODY void headTile (const v8* taps, const float* x, float* out) noexcept
{
    v8 acc[(std::size_t) K];
    headResidue<K, true> (taps, x, acc);

#pragma GCC unroll 1
    for (int r = 1; r < 8; ++r)
        headResidue<K, false> (taps + r, x - r, acc);

    for (int k = 0; k < K; ++k)
        store (out + 8 * k, acc[k]);
}

BRUMMEL_KERNEL_BODY void convolveBody (const float* splattedTaps, const float* x, float* out, int count) noexcept
{
    const auto* taps = reinterpret_cast<const v8*> (splattedTaps);
    int i = 0;

    // Six vectors: thirteen registers of window, sums and product, and enough independent
    // sums to hide the latency of the additions. A chunk of 128 is 6 + 6 + 4 vectors.
    for (; i + 48 <= count; i += 48)
        headTile<6> (taps, x + i, out + i);
    for (; i + 32 <= count; i += 32)
        headTile<4> (taps, x + i, out + i);
    for (; i + 16 <= count; i += 16)
        headTile<2> (taps, x + i, out + i);
    for (; i + 8 <= count; i += 8)
        headTile<1> (taps, x + i, out + i);

    for (; i < count; ++i)
    {
        float a = splattedTaps[0] * x[i];
        for (int r = 0; r < 8; ++r)
            for (int m = r == 0 ? 8 : r; m < convolution_head::length; m += 8)
                a += splattedTaps[8 * m] * x[i - m];
        out[i] = a;
    }
}
} // namespace

namespace convolution_head
{
BRUMMEL_KERNEL_COPIES (void, convolve, (const float* splattedTaps, const float* x, float* out, int count),
                       (splattedTaps, x, out, count))
} // namespace convolution_head
