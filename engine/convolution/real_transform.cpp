#include "engine/convolution/real_transform.h"

#include "engine/simd/kernel_dispatch.h"
#include "engine/simd/vector_ops.h"

#include <cmath>
#include <mutex>

namespace
{
using vector_ops::load;
using vector_ops::store;
using vector_ops::v8;

// FFTW's planner is not thread-safe, and hosts create instances on several threads.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

// Within a block of eight bins k … k + 7 the lanes hold the bins k + lanePosition[l]: the
// order in which in-lane shuffles take the complex values apart and put them back together.
constexpr int lanePosition[8] = { 0, 1, 4, 5, 2, 3, 6, 7 };

// Z = DFT of z[n] = x[2n] + i x[2n + 1] (half + 1 points, Z[half] = Z[0]) to twice the real
// spectrum X: 2 X[k] = (Z[k] + Z*[half − k]) − i W^k (Z[k] − Z*[half − k]), W = e^(−iπ / half).
// The twiddles are in the blocks' lane order.
BRUMMEL_KERNEL_BODY void splitSpectrumBody (const float* z, const float* cosines, const float* sines, float* blocks,
                                            int blockStride, float* last, int half) noexcept
{
    for (int k = 0; k < half; k += 8)
    {
        const v8 a = load<v8> (z + 2 * k), b = load<v8> (z + 2 * k + 8);
        const v8 zr = __builtin_shufflevector (a, b, 0, 2, 8, 10, 4, 6, 12, 14);
        const v8 zi = __builtin_shufflevector (a, b, 1, 3, 9, 11, 5, 7, 13, 15);

        // Z[half − k − lanePosition[l]] in lane l: Z[half − k − 7 …] with its 128-bit halves
        // swapped, then taken apart within the halves.
        const float* mirror = z + 2 * (half - k - 7);
        const v8 c = load<v8> (mirror), d = load<v8> (mirror + 8);
        const v8 cs = __builtin_shufflevector (c, c, 4, 5, 6, 7, 0, 1, 2, 3);
        const v8 ds = __builtin_shufflevector (d, d, 4, 5, 6, 7, 0, 1, 2, 3);
        const v8 mr = __builtin_shufflevector (ds, cs, 2, 0, 10, 8, 6, 4, 14, 12);
        const v8 mi = __builtin_shufflevector (ds, cs, 3, 1, 11, 9, 7, 5, 15, 13);

        const v8 er = zr + mr, ei = zi - mi;
        const v8 orr = zi + mi, oi = mr - zr;
        const v8 wr = load<v8> (cosines + k), wi = load<v8> (sines + k);
        float* block = blocks + k / 8 * blockStride;
        store (block, er + (wr * orr - wi * oi));
        store (block + 8, ei + (wr * oi + wi * orr));
    }

    last[0] = (z[0] + z[0]) - (z[1] + z[1]);
    last[1] = 0.0f;
}

// The reverse: from the real spectrum Y (half + 1 points) to the DFT of
// y[2n] + i y[2n + 1], times two: (Y[k] + Y*[half − k]) + i W^−k (Y[k] − Y*[half − k]).
BRUMMEL_KERNEL_BODY void joinSpectrumBody (const float* blocks, int blockStride, const float* last, const float* cosines,
                                           const float* sines, float* z, int half) noexcept
{
    const int count = half / 8;

    for (int b = 0; b < count; ++b)
    {
        const int k = 8 * b;
        const float* block = blocks + b * blockStride;
        const v8 ar = load<v8> (block), ai = load<v8> (block + 8);

        // Y[half − k − lanePosition[l]] in lane l: lane 0 from block count − b (the last bin
        // for b = 0), the others from the lanes of block count − b − 1 that hold the bins
        // 8 − lanePosition[l].
        const float* below = blocks + (count - b - 1) * blockStride;
        const v8 lastRe = { last[0] }, lastIm = { last[1] };
        const v8 aboveRe = b == 0 ? lastRe : load<v8> (below + blockStride);
        const v8 aboveIm = b == 0 ? lastIm : load<v8> (below + blockStride + 8);
        const v8 rr = __builtin_shufflevector (load<v8> (below), aboveRe, 8, 7, 2, 5, 6, 3, 4, 1);
        const v8 ri = __builtin_shufflevector (load<v8> (below + 8), aboveIm, 8, 7, 2, 5, 6, 3, 4, 1);

        const v8 er = ar + rr, ei = ai - ri;
        const v8 dr = ar - rr, di = ai + ri;
        const v8 wr = load<v8> (cosines + k), wi = load<v8> (sines + k);
        const v8 orr = dr * wr + di * wi, oi = di * wr - dr * wi;
        const v8 outR = er - oi, outI = ei + orr;
        store (z + 2 * k, __builtin_shufflevector (outR, outI, 0, 8, 1, 9, 4, 12, 5, 13));
        store (z + 2 * k + 8, __builtin_shufflevector (outR, outI, 2, 10, 3, 11, 6, 14, 7, 15));
    }
}

BRUMMEL_KERNEL_COPIES (void, splitSpectrum,
                       (const float* z, const float* cosines, const float* sines, float* blocks, int blockStride,
                        float* last, int half),
                       (z, cosines, sines, blocks, blockStride, last, half))
BRUMMEL_KERNEL_COPIES (void, joinSpectrum,
                       (const float* blocks, int blockStride, const float* last, const float* cosines,
                        const float* sines, float* z, int half),
                       (blocks, blockStride, last, cosines, sines, z, half))
} // namespace

RealTransform::RealTransform (int size) : half (size / 2)
{
    std::lock_guard<std::mutex> lock (plannerMutex());

    auto* time = fftwf_alloc_complex ((size_t) half);
    spectrum = fftwf_alloc_complex ((size_t) half + 1);
    forwardPlan = fftwf_plan_dft_1d (half, time, spectrum, FFTW_FORWARD, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_1d (half, spectrum, time, FFTW_BACKWARD, FFTW_ESTIMATE);
    fftwf_free (time);

    cosines = fftwf_alloc_real ((size_t) half);
    sines = fftwf_alloc_real ((size_t) half);
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < half; ++k)
    {
        const int bin = k - k % 8 + lanePosition[k % 8];
        cosines[k] = (float) std::cos (pi * bin / half);
        sines[k] = (float) -std::sin (pi * bin / half);
    }
}

RealTransform::~RealTransform()
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
    fftwf_free (spectrum);
    fftwf_free (cosines);
    fftwf_free (sines);
}

void RealTransform::forward (const float* time, float* blocks, int blockStride, float* last) noexcept
{
    // The complex transform of size N / 2 keeps its input.
    fftwf_execute_dft (forwardPlan, reinterpret_cast<fftwf_complex*> (const_cast<float*> (time)), spectrum);
    spectrum[half][0] = spectrum[0][0];
    spectrum[half][1] = spectrum[0][1];
    splitSpectrum (&spectrum[0][0], cosines, sines, blocks, blockStride, last, half);
}

void RealTransform::inverse (const float* blocks, int blockStride, const float* last, float* time) noexcept
{
    joinSpectrum (blocks, blockStride, last, cosines, sines, &spectrum[0][0], half);
    fftwf_execute_dft (inversePlan, spectrum, reinterpret_cast<fftwf_complex*> (time));
}
