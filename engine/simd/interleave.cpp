/*
 * Each body moves eight sample pairs per step with two-vector shuffles, then finishes the
 * remainder one pair at a time. Samples are only copied, so both instruction-set builds give the
 * same output.
 */
#include "engine/simd/interleave.h"

#include "engine/simd/kernel_dispatch.h"
#include "engine/simd/vector_ops.h"

namespace
{
using vector_ops::v8;
using vector_ops::load;
using vector_ops::store;

BRUMMEL_KERNEL_BODY void interleaveBody (const float* even, const float* odd, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const v8 e = load<v8> (even + i), o = load<v8> (odd + i);
        // Indices 0–7 pick lanes of e and 8–15 lanes of o, so 0, 8, 1, 9 gives e0, o0, e1, o1. Out
        // must not overlap inputs still to be read.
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

    // With n = 11, the vector loop covers i = 0 to 7 and this one 8 to 10.
    for (; i < n; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }
}
} // namespace

namespace simd
{
BRUMMEL_KERNEL_COPIES (void, interleave, (const float* even, const float* odd, float* out, int n), (even, odd, out, n))
BRUMMEL_KERNEL_COPIES (void, deinterleave, (const float* in, float* even, float* odd, int n), (in, even, odd, n))
} // namespace simd
