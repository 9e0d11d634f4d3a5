#pragma once

// Moving samples between one interleaved buffer and two planar ones, built once for AVX2
// and once for the baseline instruction set; the copy kernel_dispatch chose runs.
namespace simd
{
// out[2i] = even[i], out[2i + 1] = odd[i] for i < n; and back.
void interleave (const float* even, const float* odd, float* out, int n) noexcept;
void deinterleave (const float* in, float* even, float* odd, int n) noexcept;
} // namespace simd
