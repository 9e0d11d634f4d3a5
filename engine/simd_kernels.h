#pragma once

// Vectorised inner loops shared by the engine's filters. Each is built once for AVX2 and
// once for the baseline instruction set; the loader picks the one the processor runs.
// Without floating-point contraction both builds give identical results.
namespace simd
{
// out[i] = Σ taps[m] · x[i − m] for m = 0 … numTaps − 1 and i = 0 … count − 1. x points
// at the input sample of out[0]; x[−numTaps + 1] must be readable. Each output's sum runs
// in tap order.
void directConvolution (const float* taps, int numTaps, const float* x, float* out, int count) noexcept;

// acc += a · b over n complex values held as separate real and imaginary arrays.
void complexMultiplyAccumulate (float* accRe, float* accIm, const float* aRe, const float* aIm,
                                const float* bRe, const float* bIm, int n) noexcept;

// Σ a[i] · b[i] over n values, summed in an order that depends only on n.
float dotProduct (const float* a, const float* b, int n) noexcept;

// The largest magnitude of n values (NaN is ignored).
float maxAbs (const float* x, int n) noexcept;
} // namespace simd
