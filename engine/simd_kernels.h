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

// out[2i] = even[i], out[2i + 1] = odd[i] for i < n; and back.
void interleave (const float* even, const float* odd, float* out, int n) noexcept;
void deinterleave (const float* in, float* even, float* odd, int n) noexcept;
} // namespace simd
