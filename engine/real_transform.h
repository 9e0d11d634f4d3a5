#pragma once

#include <fftw3.h>

// The transform of N real samples (N a multiple of 16) and back, with the spectrum in two
// planar arrays of N / 2 + 1 values each, real parts and imaginary parts, as the spectrum
// products read them. FFTW runs the complex transform of N / 2 points (its real transforms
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
    void forward (const float* time, float* re, float* im) noexcept;
    void inverse (const float* re, const float* im, float* time) noexcept;

private:
    const int half; // N / 2 complex points
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
    fftwf_complex* spectrum = nullptr; // half + 1 points: the last repeats the first
    float* cosines = nullptr;          // cos (π k / half), k < half
    float* sines = nullptr;            // −sin (π k / half)
};
