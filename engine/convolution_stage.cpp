#include "engine/convolution_stage.h"

#include "engine/kernel_dispatch.h"
#include "engine/vector_ops.h"

#include <algorithm>
#include <cstring>

namespace
{
using vector_ops::load;
using vector_ops::store;
using vector_ops::v8;

// acc = Σ x[j] · h[j] over the partitions j in order, for planar spectra of bins + 1
// values (bins a multiple of 16): x[j] points at a spectrum, h at partition 0's, the next
// ones follow 2 · stride apart. Each block of bins stays in registers across all
// partitions and is stored once.
BRUMMEL_KERNEL_BODY void spectrumProductsBody (const float* const* x, const float* h, int partitions, int stride,
                                               float* acc, int bins) noexcept
{
    // Two blocks at a time: four independent sums hide the latency of the additions.
    for (int k = 0; k < bins; k += 16)
    {
        v8 re0 = {}, im0 = {}, re1 = {}, im1 = {};

        for (int j = 0; j < partitions; ++j)
        {
            const float* xj = x[j] + k;
            const float* hj = h + 2 * stride * j + k;
            const v8 xr0 = load<v8> (xj), xi0 = load<v8> (xj + stride);
            const v8 hr0 = load<v8> (hj), hi0 = load<v8> (hj + stride);
            const v8 xr1 = load<v8> (xj + 8), xi1 = load<v8> (xj + stride + 8);
            const v8 hr1 = load<v8> (hj + 8), hi1 = load<v8> (hj + stride + 8);
            const v8 pr0 = xr0 * hr0 - xi0 * hi0, pi0 = xi0 * hr0 + xr0 * hi0;
            const v8 pr1 = xr1 * hr1 - xi1 * hi1, pi1 = xi1 * hr1 + xr1 * hi1;
            re0 = j == 0 ? pr0 : re0 + pr0;
            im0 = j == 0 ? pi0 : im0 + pi0;
            re1 = j == 0 ? pr1 : re1 + pr1;
            im1 = j == 0 ? pi1 : im1 + pi1;
        }

        store (acc + k, re0);
        store (acc + stride + k, im0);
        store (acc + k + 8, re1);
        store (acc + stride + k + 8, im1);
    }

    float accRe = 0.0f, accIm = 0.0f;
    for (int j = 0; j < partitions; ++j)
    {
        const float* xj = x[j] + bins;
        const float* hj = h + 2 * stride * j + bins;
        const float re = xj[0] * hj[0] - xj[stride] * hj[stride], im = xj[stride] * hj[0] + xj[0] * hj[stride];
        accRe = j == 0 ? re : accRe + re;
        accIm = j == 0 ? im : accIm + im;
    }
    acc[bins] = accRe;
    acc[stride + bins] = accIm;
}

BRUMMEL_KERNEL_COPIES (void, spectrumProducts,
                       (const float* const* x, const float* h, int partitions, int stride, float* acc, int bins),
                       (x, h, partitions, stride, acc, bins))
} // namespace

InputConvolution::Stage::Stage (int partitionLength, int firstPartitionIndex, int numPartitions)
    : partitionSize (partitionLength), firstPartition (firstPartitionIndex), partitionCount (numPartitions),
      slots (firstPartitionIndex + numPartitions - 1), spectrumStride ((partitionLength + 1 + 7) / 8 * 8),
      transform (2 * partitionLength)
{
    kernelSpectra = allocate (2 * spectrumStride * partitionCount);
    accumulator = allocate (2 * spectrumStride);
    sources.resize ((size_t) partitionCount);
}

InputConvolution::Stage::~Stage()
{
    for (auto* p : allocations)
        fftwf_free (p);
}

float* InputConvolution::Stage::allocate (int n)
{
    // From FFTW's allocator, as the plans expect of the transforms' time buffers.
    auto* p = fftwf_alloc_real ((size_t) n);
    std::fill (p, p + n, 0.0f);
    allocations.push_back (p);
    return p;
}

void InputConvolution::Stage::setKernel (const float* kernel, int kernelLength)
{
    float* padded = fftwf_alloc_real ((size_t) (2 * partitionSize));

    for (int j = 0; j < partitionCount; ++j)
    {
        // Both forward transforms' factor 2 and the inverse's 2P are folded into the
        // kernel spectra.
        std::fill (padded, padded + 2 * partitionSize, 0.0f);
        const int start = (firstPartition + j) * partitionSize;

        for (int m = 0; m < partitionSize && start + m < kernelLength; ++m)
            padded[m] = kernel[start + m] / (float) (8 * partitionSize);

        float* re = kernelSpectra + 2 * spectrumStride * j;
        transform.forward (padded, re, re + spectrumStride);
    }

    fftwf_free (padded);
}

void InputConvolution::Stage::setNumChannels (int numChannels)
{
    // Channels are only ever added, so switching layouts back and forth allocates once.
    if ((int) channels.size() >= numChannels)
        return;

    channels.resize ((size_t) numChannels);

    for (auto& ch : channels)
    {
        if (ch.frame != nullptr)
            continue;

        ch.frame = allocate (2 * partitionSize);
        ch.result = allocate (2 * partitionSize);
        ch.history = allocate (2 * spectrumStride * slots);
    }
}

void InputConvolution::Stage::reset() noexcept
{
    for (auto& ch : channels)
    {
        std::fill (ch.frame, ch.frame + 2 * partitionSize, 0.0f);
        std::fill (ch.result, ch.result + 2 * partitionSize, 0.0f);
        std::fill (ch.history, ch.history + 2 * spectrumStride * slots, 0.0f);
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
    ch.newest = (ch.newest + 1) % slots;

    // Spectrum of the frame that just completed, straight into its slot.
    float* newest = ch.history + 2 * spectrumStride * ch.newest;
    transform.forward (ch.frame, newest, newest + spectrumStride);

    // The next partition's output: kernel partition J meets the frame completed J − 1
    // partitions ago.
    for (int j = 0; j < partitionCount; ++j)
    {
        const int back = firstPartition + j - 1;
        sources[(size_t) j] = ch.history + 2 * spectrumStride * ((ch.newest - back + slots) % slots);
    }

    spectrumProducts (sources.data(), kernelSpectra, partitionCount, spectrumStride, accumulator, partitionSize);
    transform.inverse (accumulator, accumulator + spectrumStride, ch.result);
    std::memmove (ch.frame, ch.frame + partitionSize, sizeof (float) * (size_t) partitionSize);
}
