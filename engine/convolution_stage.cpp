#include "engine/convolution_stage.h"

#include "engine/simd_kernels.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
// FFTW's planner is not thread-safe, and hosts create instances on several threads.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

InputConvolution::Stage::Stage (int partitionSize, int firstPartition, int numPartitions)
    : P (partitionSize), first (firstPartition), count (numPartitions), bins (partitionSize + 1)
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    timeData = fftwf_alloc_real ((size_t) (2 * P));
    frequencyData = fftwf_alloc_complex ((size_t) bins);
    forward = fftwf_plan_dft_r2c_1d (2 * P, timeData, frequencyData, FFTW_ESTIMATE);
    inverse = fftwf_plan_dft_c2r_1d (2 * P, frequencyData, timeData, FFTW_ESTIMATE);

    kernelSpectra.resize ((size_t) count);
    for (auto& s : kernelSpectra)
        s = { allocate (bins), allocate (bins) };
    accumulator = { allocate (bins), allocate (bins) };
}

InputConvolution::Stage::~Stage()
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (timeData);
    fftwf_free (frequencyData);

    for (auto* p : allocations)
        fftwf_free (p);
}

float* InputConvolution::Stage::allocate (int n)
{
    auto* p = fftwf_alloc_real ((size_t) n);
    std::fill (p, p + n, 0.0f);
    allocations.push_back (p);
    return p;
}

void InputConvolution::Stage::setKernel (const float* kernel, int kernelLength)
{
    for (int j = 0; j < count; ++j)
    {
        // The inverse transform's 1 / 2P is folded into the kernel spectra.
        std::fill (timeData, timeData + 2 * P, 0.0f);
        const int start = (first + j) * P;

        for (int m = 0; m < P && start + m < kernelLength; ++m)
            timeData[m] = kernel[start + m] / (float) (2 * P);

        fftwf_execute (forward);
        auto& s = kernelSpectra[(size_t) j];

        for (int k = 0; k < bins; ++k)
        {
            s.re[k] = frequencyData[k][0];
            s.im[k] = frequencyData[k][1];
        }
    }
}

void InputConvolution::Stage::setNumChannels (int numChannels)
{
    // Channels are only ever added, so switching layouts back and forth allocates once.
    if ((int) channels.size() >= numChannels)
        return;

    channels.resize ((size_t) numChannels);

    // A frame ring as deep as the farthest partition reaches back.
    const int slots = first + count - 1;

    for (auto& ch : channels)
    {
        if (ch.frame != nullptr)
            continue;

        ch.frame = allocate (2 * P);
        ch.tail = allocate (P);
        ch.history.resize ((size_t) slots);
        for (auto& s : ch.history)
            s = { allocate (bins), allocate (bins) };
    }
}

void InputConvolution::Stage::reset() noexcept
{
    for (auto& ch : channels)
    {
        std::fill (ch.frame, ch.frame + 2 * P, 0.0f);
        std::fill (ch.tail, ch.tail + P, 0.0f);
        for (auto& s : ch.history)
        {
            std::fill (s.re, s.re + bins, 0.0f);
            std::fill (s.im, s.im + bins, 0.0f);
        }
        ch.newest = 0;
        ch.position = 0;
    }
}

int InputConvolution::Stage::samplesToBoundary (int c) const noexcept
{
    return P - channels[(size_t) c].position;
}

void InputConvolution::Stage::process (int c, const float* in, float* out, int n) noexcept
{
    auto& ch = channels[(size_t) c];

    for (int i = 0; i < n; ++i)
        out[i] += ch.tail[ch.position + i];

    std::memcpy (ch.frame + P + ch.position, in, sizeof (float) * (size_t) n);
    ch.position += n;

    if (ch.position == P)
        completePartition (ch);
}

void InputConvolution::Stage::completePartition (Channel& ch) noexcept
{
    ch.position = 0;
    const int slots = (int) ch.history.size();
    ch.newest = (ch.newest + 1) % slots;

    // Spectrum of the frame that just completed.
    std::memcpy (timeData, ch.frame, sizeof (float) * (size_t) (2 * P));
    fftwf_execute (forward);
    auto& newest = ch.history[(size_t) ch.newest];

    for (int k = 0; k < bins; ++k)
    {
        newest.re[k] = frequencyData[k][0];
        newest.im[k] = frequencyData[k][1];
    }

    // The next partition's output: kernel partition J meets the frame completed J − 1
    // partitions ago.
    std::fill (accumulator.re, accumulator.re + bins, 0.0f);
    std::fill (accumulator.im, accumulator.im + bins, 0.0f);

    for (int j = 0; j < count; ++j)
    {
        const int back = first + j - 1;
        const auto& x = ch.history[(size_t) ((ch.newest - back + slots) % slots)];
        const auto& h = kernelSpectra[(size_t) j];
        simd::complexMultiplyAccumulate (accumulator.re, accumulator.im, x.re, x.im, h.re, h.im, bins);
    }

    for (int k = 0; k < bins; ++k)
    {
        frequencyData[k][0] = accumulator.re[k];
        frequencyData[k][1] = accumulator.im[k];
    }

    fftwf_execute (inverse);
    std::memcpy (ch.tail, timeData + P, sizeof (float) * (size_t) P);
    std::memmove (ch.frame, ch.frame + P, sizeof (float) * (size_t) P);
}
