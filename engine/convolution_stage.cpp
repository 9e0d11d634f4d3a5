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

// acc = Σ x[slot[j]] · h[j] over the partitions j in order. Spectra are in tiles of
// eight bins' real then imaginary parts (real_transform.h), tile-major: tile b of slot s
// at x + 16 (b · slots + s), of kernel partition j at h + 16 (b · partitions + j), so one
// bin block's data for all partitions lie together; the last bins follow all tiles. Two
// blocks at a time stay in registers across all partitions (four independent sums hide
// the additions' latency) and are stored once.
BRUMMEL_KERNEL_BODY void spectrumProductsBody (const float* x, const int* slot, int slots, const float* h, int partitions,
                                               float* acc, int blocks) noexcept
{
    for (int b = 0; b < blocks; b += 2)
    {
        const float* xb = x + 16 * b * slots;
        const float* hb = h + 16 * b * partitions;
        v8 re0 = {}, im0 = {}, re1 = {}, im1 = {};

        for (int j = 0; j < partitions; ++j)
        {
            const float* x0 = xb + 16 * slot[j];
            const float* x1 = x0 + 16 * slots;
            const float* h0 = hb + 16 * j;
            const float* h1 = h0 + 16 * partitions;
            const v8 xr0 = load<v8> (x0), xi0 = load<v8> (x0 + 8), hr0 = load<v8> (h0), hi0 = load<v8> (h0 + 8);
            const v8 xr1 = load<v8> (x1), xi1 = load<v8> (x1 + 8), hr1 = load<v8> (h1), hi1 = load<v8> (h1 + 8);
            const v8 pr0 = xr0 * hr0 - xi0 * hi0, pi0 = xi0 * hr0 + xr0 * hi0;
            const v8 pr1 = xr1 * hr1 - xi1 * hi1, pi1 = xi1 * hr1 + xr1 * hi1;
            re0 = j == 0 ? pr0 : re0 + pr0;
            im0 = j == 0 ? pi0 : im0 + pi0;
            re1 = j == 0 ? pr1 : re1 + pr1;
            im1 = j == 0 ? pi1 : im1 + pi1;
        }

        store (acc + 16 * b, re0);
        store (acc + 16 * b + 8, im0);
        store (acc + 16 * b + 16, re1);
        store (acc + 16 * b + 24, im1);
    }

    const float* xLast = x + 16 * blocks * slots;
    const float* hLast = h + 16 * blocks * partitions;
    float accRe = 0.0f, accIm = 0.0f;
    for (int j = 0; j < partitions; ++j)
    {
        const float* xj = xLast + 2 * slot[j];
        const float* hj = hLast + 2 * j;
        const float re = xj[0] * hj[0] - xj[1] * hj[1], im = xj[1] * hj[0] + xj[0] * hj[1];
        accRe = j == 0 ? re : accRe + re;
        accIm = j == 0 ? im : accIm + im;
    }
    acc[16 * blocks] = accRe;
    acc[16 * blocks + 1] = accIm;
}

BRUMMEL_KERNEL_COPIES (void, spectrumProducts,
                       (const float* x, const int* slot, int slots, const float* h, int partitions, float* acc,
                        int blocks),
                       (x, slot, slots, h, partitions, acc, blocks))
} // namespace

InputConvolution::Stage::Stage (int partitionLength, int firstPartitionIndex, int numPartitions)
    : partitionSize (partitionLength), firstPartition (firstPartitionIndex), partitionCount (numPartitions),
      slots (firstPartitionIndex + numPartitions - 1), blocks (partitionLength / 8), transform (2 * partitionLength)
{
    kernelSpectra = allocate (spectraSize (partitionCount));
    accumulator = allocate (spectraSize (1));
    sources.resize ((size_t) partitionCount);
}

InputConvolution::Stage::~Stage()
{
    for (auto* p : allocations)
        fftwf_free (p);
}

int InputConvolution::Stage::spectraSize (int count) const noexcept
{
    return (16 * blocks + 2) * count;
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

        transform.forward (padded, kernelSpectra + 16 * j, 16 * partitionCount,
                           kernelSpectra + 16 * blocks * partitionCount + 2 * j);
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
        ch.history = allocate (spectraSize (slots));
    }
}

void InputConvolution::Stage::reset() noexcept
{
    for (auto& ch : channels)
    {
        std::fill (ch.frame, ch.frame + 2 * partitionSize, 0.0f);
        std::fill (ch.result, ch.result + 2 * partitionSize, 0.0f);
        std::fill (ch.history, ch.history + spectraSize (slots), 0.0f);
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
    transform.forward (ch.frame, ch.history + 16 * ch.newest, 16 * slots, ch.history + 16 * blocks * slots + 2 * ch.newest);

    // The next partition's output: kernel partition J meets the frame completed J − 1
    // partitions ago.
    for (int j = 0; j < partitionCount; ++j)
    {
        const int back = firstPartition + j - 1;
        sources[(size_t) j] = (ch.newest - back + slots) % slots;
    }

    spectrumProducts (ch.history, sources.data(), slots, kernelSpectra, partitionCount, accumulator, blocks);
    transform.inverse (accumulator, 16, accumulator + 16 * blocks, ch.result);
    std::memmove (ch.frame, ch.frame + partitionSize, sizeof (float) * (size_t) partitionSize);
}
