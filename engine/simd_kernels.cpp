#include "engine/simd_kernels.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#define BRUMMEL_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define BRUMMEL_CLONES
#endif

namespace
{
typedef float v8 __attribute__ ((vector_size (32)));

inline __attribute__ ((always_inline)) v8 loadu (const float* p)
{
    v8 v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

inline __attribute__ ((always_inline)) void storeu (float* p, v8 v)
{
    __builtin_memcpy (p, &v, sizeof v);
}

inline __attribute__ ((always_inline)) v8 splat (float f)
{
    return v8 {} + f;
}
} // namespace

namespace simd
{
BRUMMEL_CLONES
void directConvolution (const float* taps, int numTaps, const float* x, float* out, int count) noexcept
{
    int i = 0;

    // Tiles of 32 outputs stay in registers across all taps.
    for (; i + 32 <= count; i += 32)
    {
        const float* xi = x + i;
        const v8 k0 = splat (taps[0]);
        v8 a0 = k0 * loadu (xi), a1 = k0 * loadu (xi + 8), a2 = k0 * loadu (xi + 16), a3 = k0 * loadu (xi + 24);

        for (int m = 1; m < numTaps; ++m)
        {
            const v8 k = splat (taps[m]);
            const float* xm = xi - m;
            a0 += k * loadu (xm);
            a1 += k * loadu (xm + 8);
            a2 += k * loadu (xm + 16);
            a3 += k * loadu (xm + 24);
        }

        storeu (out + i, a0);
        storeu (out + i + 8, a1);
        storeu (out + i + 16, a2);
        storeu (out + i + 24, a3);
    }

    for (; i + 8 <= count; i += 8)
    {
        v8 a = splat (taps[0]) * loadu (x + i);
        for (int m = 1; m < numTaps; ++m)
            a += splat (taps[m]) * loadu (x + i - m);
        storeu (out + i, a);
    }

    for (; i < count; ++i)
    {
        float a = taps[0] * x[i];
        for (int m = 1; m < numTaps; ++m)
            a += taps[m] * x[i - m];
        out[i] = a;
    }
}

BRUMMEL_CLONES
void complexMultiplyAccumulate (float* accRe, float* accIm, const float* aRe, const float* aIm,
                                const float* bRe, const float* bIm, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        accRe[k] += aRe[k] * bRe[k] - aIm[k] * bIm[k];
        accIm[k] += aRe[k] * bIm[k] + aIm[k] * bRe[k];
    }
}

namespace
{
inline __attribute__ ((always_inline)) float sumLanes (v8 s)
{
    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}
} // namespace

// Two independent vector sums per signal hide the adds' latency.
BRUMMEL_CLONES
float dotProduct (const float* h, const float* x, int n) noexcept
{
    v8 s0 = splat (0.0f), s1 = splat (0.0f);
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        s0 += loadu (h + i) * loadu (x + i);
        s1 += loadu (h + i + 8) * loadu (x + i + 8);
    }

    if (i < n)
        s0 += loadu (h + i) * loadu (x + i);

    return sumLanes (s0 + s1);
}

BRUMMEL_CLONES
void dotProduct2 (const float* h, const float* x, const float* y, int n, float& hx, float& hy) noexcept
{
    v8 x0 = splat (0.0f), x1 = splat (0.0f), y0 = splat (0.0f), y1 = splat (0.0f);
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        const v8 h0 = loadu (h + i), h1 = loadu (h + i + 8);
        x0 += h0 * loadu (x + i);
        x1 += h1 * loadu (x + i + 8);
        y0 += h0 * loadu (y + i);
        y1 += h1 * loadu (y + i + 8);
    }

    if (i < n)
    {
        const v8 h0 = loadu (h + i);
        x0 += h0 * loadu (x + i);
        y0 += h0 * loadu (y + i);
    }

    hx = sumLanes (x0 + x1);
    hy = sumLanes (y0 + y1);
}

BRUMMEL_CLONES
float maxAbs (const float* x, int n) noexcept
{
    // Lane-wise maxima first; a NaN fails the comparison and leaves the lane as it was.
    v8 peak8 = splat (0.0f);
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        v8 v = loadu (x + i);
        v = v < splat (0.0f) ? -v : v;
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
} // namespace simd
