#include "engine/convolution_stage.h"

#include "engine/kernel_dispatch.h"
#include "engine/vector_ops.h"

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

using vector_ops::load;
using vector_ops::store;
using vector_ops::v8;

// acc += x · h over n floats of interleaved complex values, h as (re re) then (−im im):
// the real part x.re · h.re − x.im · h.im, the imaginary part x.im · h.re + x.re · h.im.
BRUMMEL_KERNEL_BODY void spectrumProductBody (float* acc, const float* x, const float* hRe, const float* hIm, int n) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const v8 v = load<v8> (x + i);
        const v8 swapped = __builtin_shufflevector (v, v, 1, 0, 3, 2, 5, 4, 7, 6);
        store (acc + i, load<v8> (acc + i) + (v * load<v8> (hRe + i) + swapped * load<v8> (hIm + i)));
    }

    for (; i < n; i += 2)
    {
        const float re = x[i], im = x[i + 1];
        acc[i] = acc[i] + (re * hRe[i] + im * hIm[i]);
        acc[i + 1] = acc[i + 1] + (im * hRe[i + 1] + re * hIm[i + 1]);
    }
}

BRUMMEL_KERNEL_COPIES (void, spectrumProduct, (float* acc, const float* x, const float* hRe, const float* hIm, int n),
                       (acc, x, hRe, hIm, n))
} // namespace

InputConvolution::Stage::Stage (int partitionLength, int firstPartitionIndex, int numPartitions)
    : partitionSize (partitionLength), firstPartition (firstPartitionIndex), partitionCount (numPartitions),
      spectrumBins (partitionLength + 1)
{
    std::lock_guard<std::mutex> lock (plannerMutex());

    // Every buffer comes from FFTW's allocator, so the plans made on these run on any of them.
    float* time = allocate (2 * partitionSize);
    accumulator = reinterpret_cast<fftwf_complex*> (allocate (2 * spectrumBins));
    forward = fftwf_plan_dft_r2c_1d (2 * partitionSize, time, accumulator, FFTW_ESTIMATE);
    inverse = fftwf_plan_dft_c2r_1d (2 * partitionSize, accumulator, time, FFTW_ESTIMATE);

    kernelSpectra.resize ((size_t) partitionCount);
    for (auto& s : kernelSpectra)
        s = allocate (4 * spectrumBins);
}

InputConvolution::Stage::~Stage()
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);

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
    // Transform buffers from FFTW's allocator, as the plans expect.
    float* padded = fftwf_alloc_real ((size_t) (2 * partitionSize));
    fftwf_complex* spectrum = fftwf_alloc_complex ((size_t) spectrumBins);

    for (int j = 0; j < partitionCount; ++j)
    {
        // The inverse transform's 1 / 2P is folded into the kernel spectra.
        std::fill (padded, padded + 2 * partitionSize, 0.0f);
        const int start = (firstPartition + j) * partitionSize;

        for (int m = 0; m < partitionSize && start + m < kernelLength; ++m)
            padded[m] = kernel[start + m] / (float) (2 * partitionSize);

        fftwf_execute_dft_r2c (forward, padded, spectrum);
        float* re = kernelSpectra[(size_t) j];
        float* im = re + 2 * spectrumBins;

        for (int k = 0; k < spectrumBins; ++k)
        {
            re[2 * k] = re[2 * k + 1] = spectrum[k][0];
            im[2 * k] = -spectrum[k][1];
            im[2 * k + 1] = spectrum[k][1];
        }
    }

    fftwf_free (spectrum);
    fftwf_free (padded);
}

void InputConvolution::Stage::setNumChannels (int numChannels)
{
    // Channels are only ever added, so switching layouts back and forth allocates once.
    if ((int) channels.size() >= numChannels)
        return;

    channels.resize ((size_t) numChannels);

    // A spectrum ring as deep as the farthest partition reaches back.
    const int slots = firstPartition + partitionCount - 1;

    for (auto& ch : channels)
    {
        if (ch.frame != nullptr)
            continue;

        ch.frame = allocate (2 * partitionSize);
        ch.result = allocate (2 * partitionSize);
        ch.history.resize ((size_t) slots);
        for (auto& s : ch.history)
            s = reinterpret_cast<fftwf_complex*> (allocate (2 * spectrumBins));
    }
}

void InputConvolution::Stage::reset() noexcept
{
    for (auto& ch : channels)
    {
        std::fill (ch.frame, ch.frame + 2 * partitionSize, 0.0f);
        std::fill (ch.result, ch.result + 2 * partitionSize, 0.0f);
        for (auto* s : ch.history)
            std::fill (&s[0][0], &s[0][0] + 2 * spectrumBins, 0.0f);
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
    const float* tail = ch.result + partitionSize + ch.position;

    for (int i = 0; i < n; ++i)
        out[i] += tail[i];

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

    // Spectrum of the frame that just completed, straight into its slot.
    fftwf_execute_dft_r2c (forward, ch.frame, ch.history[(size_t) ch.newest]);

    // The next partition's output: kernel partition J meets the frame completed J − 1
    // partitions ago.
    float* acc = &accumulator[0][0];
    std::fill (acc, acc + 2 * spectrumBins, 0.0f);

    for (int j = 0; j < partitionCount; ++j)
    {
        const int back = firstPartition + j - 1;
        const float* x = &ch.history[(size_t) ((ch.newest - back + slots) % slots)][0][0];
        const float* h = kernelSpectra[(size_t) j];
        spectrumProduct (acc, x, h, h + 2 * spectrumBins, 2 * spectrumBins);
    }

    fftwf_execute_dft_c2r (inverse, accumulator, ch.result);
    std::memmove (ch.frame, ch.frame + partitionSize, sizeof (float) * (size_t) partitionSize);
}
