#pragma once

// The half-band stages' FIR, built like the other vector kernels: a baseline and an AVX2
// copy (kernel_dispatch.h) which, without floating-point contraction, give identical
// results.
namespace half_band_fir
{
// out[i] = Σ taps[m] · x[i − m] for m = 0 … numTaps − 1 and i = 0 … count − 1. x points
// at the input sample of out[0]; x[−numTaps + 1] must be readable. Each output's sum runs
// in an order that depends only on numTaps (half_band_fir.cpp).
void convolve (const float* taps, int numTaps, const float* x, float* out, int count) noexcept;
} // namespace half_band_fir
