/*
 * Runs the inner loops over plain float arrays: complex multiply-accumulate, dot products,
 * interleaving both ways and the absolute peak. Each loop is written once as a body function, and
 * the macro uses at the end name the functions in namespace simd. The shuffles and the peak search
 * take eight elements at a time and finish the remainder one by one. Nothing is kept between
 * calls.
 */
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

// Adds a·b to acc, with real and imaginary parts in separate arrays: (1 + 2i)(3 + 4i) adds 3 − 8 =
// −5 to accRe and 4 + 6 = 10 to accIm. The inputs are read again after accRe[k] is written, so
// accRe must not share storage with them.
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
    // With one signal the second pointer is null, and unused only fills the second output
    // reference.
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
        // Indices 0–7 pick lanes of e and 8–15 lanes of o, so the first store holds pairs i to i +
        // 3 and the second pairs i + 4 to i + 7.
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
    // n counts pairs, so a pass reads 16 floats: for n = 10 one pass covers in[0] to in[15] and
    // the tail takes pairs 8 and 9.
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

    // Starting from 0 makes an empty input give 0. The tail below keeps the lanes' rule: a NaN
    // fails the comparison and is passed over.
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
