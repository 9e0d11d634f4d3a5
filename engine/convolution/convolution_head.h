#pragma once

// The input convolution's time-domain head, built like the engine's other vector kernels
// (kernel_dispatch.h): a baseline and an AVX2 copy with identical results.
namespace convolution_head
{
// out[i] = Σ taps[m] · x[i − m] for m = 0 … length − 1, like half_band_fir::convolve, with
// each tap given eight times in a row (splattedTaps[8m … 8m + 7] = taps[m], 32-byte
// aligned) and summed in another order: for each residue r = 0 … 7, the taps r, r + 8,
// r + 16, … in turn. The order is the same for every output, so it does not depend on
// where a call starts. Each input vector loaded serves many taps, where the half-band FIR
// loads one per tap.
constexpr int length = 128;
void convolve (const float* splattedTaps, const float* x, float* out, int count) noexcept;
} // namespace convolution_head
