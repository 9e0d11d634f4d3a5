#pragma once

#include <fftw3.h>

// The transform of N real samples (N a multiple of 16) and back, with the spectrum planar
// as the spectrum products read it: bins in blocks of eight, block b's real parts at
// blocks + b · blockStride and its imaginary parts eight floats further, the bins
// 8b + 0, 1, 4, 5, 2, 3, 6, 7 in that lane order (what in-lane shuffles of FFTW's
// interleaved output give; the products are bin by bin, so only these passes see it); the
// last bin (N / 2) apart, at last[0] and last[1]. FFTW runs the complex transform of N / 2 points (its real transforms
// of this size come out about twice as slow); the split into the real spectrum is one
// vector pass. Both copies of that pass (kernel_dispatch.h) give identical results.
//
// Scale: forward yields twice the spectrum FFTW's real transform gives; inverse is FFTW's
// unnormalised inverse real transform (N times the true inverse).
class RealTransform
{
public:
    explicit RealTransform (int size);
    ~RealTransform();

    RealTransform (const RealTransform&) = delete;
    RealTransform& operator= (const RealTransform&) = delete;

    // time: N samples in a buffer from FFTW's allocator (the plans' alignment).
    void forward (const float* time, float* blocks, int blockStride, float* last) noexcept;
    void inverse (const float* blocks, int blockStride, const float* last, float* time) noexcept;

private:
    const int half; // N / 2 complex points
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
    fftwf_complex* spectrum = nullptr; // half + 1 points: the last repeats the first
    float* cosines = nullptr;          // cos (π k / half), k < half
    float* sines = nullptr;            // −sin (π k / half)
};
