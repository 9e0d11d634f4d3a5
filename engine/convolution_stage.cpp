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

InputConvolution::Stage::Stage (int partitionLength, int firstPartitionIndex, int numPartitions)
    : partitionSize (partitionLength), firstPartition (firstPartitionIndex), partitionCount (numPartitions),
      spectrumBins (partitionLength + 1)
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    timeData = fftwf_alloc_real ((size_t) (2 * partitionSize));
    frequencyData = fftwf_alloc_complex ((size_t) spectrumBins);
    forward = fftwf_plan_dft_r2c_1d (2 * partitionSize, timeData, frequencyData, FFTW_ESTIMATE);
    inverse = fftwf_plan_dft_c2r_1d (2 * partitionSize, frequencyData, timeData, FFTW_ESTIMATE);

    kernelSpectra.resize ((size_t) partitionCount);
    for (auto& s : kernelSpectra)
        s = { allocate (spectrumBins), allocate (spectrumBins) };
    accumulator = { allocate (spectrumBins), allocate (spectrumBins) };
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
    for (int j = 0; j < partitionCount; ++j)
    {
        // The inverse transform's 1 / 2P is folded into the kernel spectra.
        std::fill (timeData, timeData + 2 * partitionSize, 0.0f);
        const int start = (firstPartition + j) * partitionSize;

        for (int m = 0; m < partitionSize && start + m < kernelLength; ++m)
            timeData[m] = kernel[start + m] / (float) (2 * partitionSize);

        fftwf_execute (forward);
        auto& s = kernelSpectra[(size_t) j];

        for (int k = 0; k < spectrumBins; ++k)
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
    const int slots = firstPartition + partitionCount - 1;

    for (auto& ch : channels)
    {
        if (ch.frame != nullptr)
            continue;

        ch.frame = allocate (2 * partitionSize);
        ch.tail = allocate (partitionSize);
        ch.history.resize ((size_t) slots);
        for (auto& s : ch.history)
            s = { allocate (spectrumBins), allocate (spectrumBins) };
    }
}

void InputConvolution::Stage::reset() noexcept
{
    for (auto& ch : channels)
    {
        std::fill (ch.frame, ch.frame + 2 * partitionSize, 0.0f);
        std::fill (ch.tail, ch.tail + partitionSize, 0.0f);
        for (auto& s : ch.history)
        {
            std::fill (s.re, s.re + spectrumBins, 0.0f);
            std::fill (s.im, s.im + spectrumBins, 0.0f);
        }
        ch.newest = 0;
        ch.position = 0;
    }
}

int InputConvolution::Stage::samplesToBoundary (int c) const noexcept
{
    return partitionSize - channels[(size_t) c].position;
}

void InputConvolution::Stage::process (int c, const float* in, float* out, int n) noexcept
{
    auto& ch = channels[(size_t) c];

    for (int i = 0; i < n; ++i)
        out[i] += ch.tail[ch.position + i];

    std::memcpy (ch.frame + partitionSize + ch.position, in, sizeof (float) * (size_t) n);
    ch.position += n;

    if (ch.position == partitionSize)
        completePartition (ch);
}

void InputConvolution::Stage::completePartition (Channel& ch) noexcept
{
    ch.position = 0;
    const int slots = (int) ch.history.size();
    ch.newest = (ch.newest + 1) % slots;

    // Spectrum of the frame that just completed.
    std::memcpy (timeData, ch.frame, sizeof (float) * (size_t) (2 * partitionSize));
    fftwf_execute (forward);
    auto& newest = ch.history[(size_t) ch.newest];

    for (int k = 0; k < spectrumBins; ++k)
    {
        newest.re[k] = frequencyData[k][0];
        newest.im[k] = frequencyData[k][1];
    }

    // The next partition's output: kernel partition J meets the frame completed J − 1
    // partitions ago.
    std::fill (accumulator.re, accumulator.re + spectrumBins, 0.0f);
    std::fill (accumulator.im, accumulator.im + spectrumBins, 0.0f);

    for (int j = 0; j < partitionCount; ++j)
    {
        const int back = firstPartition + j - 1;
        const auto& x = ch.history[(size_t) ((ch.newest - back + slots) % slots)];
        const auto& h = kernelSpectra[(size_t) j];
        simd::complexMultiplyAccumulate (accumulator.re, accumulator.im, x.re, x.im, h.re, h.im, spectrumBins);
    }

    for (int k = 0; k < spectrumBins; ++k)
    {
        frequencyData[k][0] = accumulator.re[k];
        frequencyData[k][1] = accumulator.im[k];
    }

    fftwf_execute (inverse);
    std::memcpy (ch.tail, timeData + partitionSize, sizeof (float) * (size_t) partitionSize);
    std::memmove (ch.frame, ch.frame + partitionSize, sizeof (float) * (size_t) partitionSize);
}
