#pragma once

// The input convolution's time-domain head, built like the kernels in simd_kernels.h: a
// baseline and an AVX2 copy with identical results.
namespace simd
{
// directConvolution (simd_kernels.h) for exactly headConvolutionTaps taps, each given eight times in a row
// (splattedTaps[8m … 8m + 7] = taps[m], 32-byte aligned), summed in another order: for
// each residue r = 0 … 7, the taps r, r + 8, r + 16, … in turn. The order is the same for
// every output, so it does not depend on where a call starts. Each input vector loaded
// serves many taps, where directConvolution loads one per tap.
constexpr int headConvolutionTaps = 128;
void headConvolution (const float* splattedTaps, const float* x, float* out, int count) noexcept;
} // namespace simd
