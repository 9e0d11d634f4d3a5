#include "engine/simd_kernels.h"

#include "engine/dot_product.h"
#include "engine/kernel_dispatch.h"
#include "engine/vector_ops.h"

#include <algorithm>
#include <cmath>

namespace
{
using vector_ops::v8;
using vector_ops::load;
using vector_ops::splat;
using vector_ops::store;

BRUMMEL_KERNEL_BODY void directConvolutionBody (const float* taps, int numTaps, const float* x, float* out, int count) noexcept
{
    int i = 0;

    // Tiles of 64 outputs stay in registers across all taps: each tap's broadcast, straight
    // from memory, serves eight vectors, and loads are what this loop waits for.
    for (; i + 64 <= count; i += 64)
    {
        const float* xi = x + i;
        v8 a[8];
        for (size_t v = 0; v < 8; ++v)
            a[v] = load<v8> (xi + 8 * v) * taps[0];

        for (int m = 1; m < numTaps; ++m)
        {
            const float k = taps[m];
            const float* xm = xi - m;
            for (size_t v = 0; v < 8; ++v)
                a[v] += load<v8> (xm + 8 * v) * k;
        }

        for (size_t v = 0; v < 8; ++v)
            store (out + i + 8 * v, a[v]);
    }

    // Then 32.
    for (; i + 32 <= count; i += 32)
    {
        const float* xi = x + i;
        const float k0 = taps[0];
        v8 a0 = load<v8> (xi) * k0, a1 = load<v8> (xi + 8) * k0, a2 = load<v8> (xi + 16) * k0, a3 = load<v8> (xi + 24) * k0;

        for (int m = 1; m < numTaps; ++m)
        {
            const float k = taps[m];
            const float* xm = xi - m;
            a0 += load<v8> (xm) * k;
            a1 += load<v8> (xm + 8) * k;
            a2 += load<v8> (xm + 16) * k;
            a3 += load<v8> (xm + 24) * k;
        }

        store (out + i, a0);
        store (out + i + 8, a1);
        store (out + i + 16, a2);
        store (out + i + 24, a3);
    }

    for (; i + 8 <= count; i += 8)
    {
        v8 a = splat<v8> (taps[0]) * load<v8> (x + i);
        for (int m = 1; m < numTaps; ++m)
            a += splat<v8> (taps[m]) * load<v8> (x + i - m);
        store (out + i, a);
    }

    for (; i < count; ++i)
    {
        float a = taps[0] * x[i];
        for (int m = 1; m < numTaps; ++m)
            a += taps[m] * x[i - m];
        out[i] = a;
    }
}

BRUMMEL_KERNEL_BODY void complexMultiplyAccumulateBody (float* accRe, float* accIm, const float* aRe, const float* aIm,
                                                        const float* bRe, const float* bIm, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        accRe[k] += aRe[k] * bRe[k] - aIm[k] * bIm[k];
        accIm[k] += aRe[k] * bIm[k] + aIm[k] * bRe[k];
    }
}

BRUMMEL_KERNEL_BODY float dotProductBody (const float* h, const float* x, int n) noexcept
{
    float hx = 0.0f, unused = 0.0f;
    dot_product::span<false> (h, x, nullptr, n, hx, unused);
    return hx;
}

BRUMMEL_KERNEL_BODY void dotProduct2Body (const float* h, const float* x, const float* y, int n, float& hx, float& hy) noexcept
{
    dot_product::span<true> (h, x, y, n, hx, hy);
}

BRUMMEL_KERNEL_BODY void interleaveBody (const float* even, const float* odd, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const v8 e = load<v8> (even + i), o = load<v8> (odd + i);
        store (out + 2 * i, __builtin_shufflevector (e, o, 0, 8, 1, 9, 2, 10, 3, 11));
        store (out + 2 * i + 8, __builtin_shufflevector (e, o, 4, 12, 5, 13, 6, 14, 7, 15));
    }

    for (; i < n; ++i)
    {
        out[2 * i] = even[i];
        out[2 * i + 1] = odd[i];
    }
}

BRUMMEL_KERNEL_BODY void deinterleaveBody (const float* in, float* even, float* odd, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const v8 a = load<v8> (in + 2 * i), b = load<v8> (in + 2 * i + 8);
        store (even + i, __builtin_shufflevector (a, b, 0, 2, 4, 6, 8, 10, 12, 14));
        store (odd + i, __builtin_shufflevector (a, b, 1, 3, 5, 7, 9, 11, 13, 15));
    }

    for (; i < n; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }
}

BRUMMEL_KERNEL_BODY float maxAbsBody (const float* x, int n) noexcept
{
    // Lane-wise maxima first; a NaN fails the comparison and leaves the lane as it was.
    v8 peak8 = splat<v8> (0.0f);
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        v8 v = load<v8> (x + i);
        v = v < splat<v8> (0.0f) ? -v : v;
        peak8 = v > peak8 ? v : peak8;
    }

    float peak = 0.0f;
    for (int lane = 0; lane < 8; ++lane)
        peak = peak8[lane] > peak ? peak8[lane] : peak;

    for (; i < n; ++i)
    {
        const float a = std::abs (x[i]);
        peak = a > peak ? a : peak;
    }

    return peak;
}
} // namespace

namespace simd
{
BRUMMEL_KERNEL_COPIES (void, directConvolution, (const float* taps, int numTaps, const float* x, float* out, int count),
                       (taps, numTaps, x, out, count))
BRUMMEL_KERNEL_COPIES (void, complexMultiplyAccumulate,
                       (float* accRe, float* accIm, const float* aRe, const float* aIm, const float* bRe,
                        const float* bIm, int n),
                       (accRe, accIm, aRe, aIm, bRe, bIm, n))
BRUMMEL_KERNEL_COPIES (float, dotProduct, (const float* h, const float* x, int n), (h, x, n))
BRUMMEL_KERNEL_COPIES (void, dotProduct2, (const float* h, const float* x, const float* y, int n, float& hx, float& hy),
                       (h, x, y, n, hx, hy))
BRUMMEL_KERNEL_COPIES (void, interleave, (const float* even, const float* odd, float* out, int n), (even, odd, out, n))
BRUMMEL_KERNEL_COPIES (void, deinterleave, (const float* in, float* even, float* odd, int n), (in, even, odd, n))
BRUMMEL_KERNEL_COPIES (float, maxAbs, (const float* x, int n), (x, n))
} // namespace simd
