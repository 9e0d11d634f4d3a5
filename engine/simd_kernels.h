#pragma once

// Vectorised inner loops shared by the engine's filters. Each is built once for AVX2 and
// once for the baseline instruction set, and runs the copy kernel_dispatch chose. Without
// floating-point contraction both copies give identical results.
namespace simd
{
// out[i] = Σ taps[m] · x[i − m] for m = 0 … numTaps − 1 and i = 0 … count − 1. x points
// at the input sample of out[0]; x[−numTaps + 1] must be readable. Each output's sum runs
// in an order that depends only on numTaps (direct_convolution.cpp).
void directConvolution (const float* taps, int numTaps, const float* x, float* out, int count) noexcept;

// acc += a · b over n complex values held as separate real and imaginary arrays.
void complexMultiplyAccumulate (float* accRe, float* accIm, const float* aRe, const float* aIm,
                                const float* bRe, const float* bIm, int n) noexcept;

// Σ h[i] · x[i] over n values, n a multiple of dotProductStep, summed in an order that
// depends only on n.
constexpr int dotProductStep = 8;
float dotProduct (const float* h, const float* x, int n) noexcept;

// The same for two signals at once, h read once: each result is bit-identical to
// dotProduct's.
void dotProduct2 (const float* h, const float* x, const float* y, int n, float& hx, float& hy) noexcept;

// out[2i] = even[i], out[2i + 1] = odd[i] for i < n; and back.
void interleave (const float* even, const float* odd, float* out, int n) noexcept;
void deinterleave (const float* in, float* even, float* odd, int n) noexcept;

// The largest magnitude of n values (NaN is ignored).
float maxAbs (const float* x, int n) noexcept;
} // namespace simd
