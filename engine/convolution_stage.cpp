/*
 * Convolves each channel's input with a stretch of the kernel by multiplying spectra, one
 * partition at a time. process adds output that was prepared at the last partition boundary and
 * gathers new input in the channel's frame. When the frame fills, completePartition puts its
 * spectrum in the channel's ring, sums the products with the kernel spectra from setKernel, and
 * transforms the sum back into the output for the next partition. Channels need their buffers from
 * setNumChannels before process runs. The slot list and accumulators are shared by all channels,
 * so two process calls on one stage must not overlap.
 */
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
    // Blocks are taken in pairs, so their number must be even, as it is for partition lengths that
    // are multiples of 16; an odd number would read and write past the tiles.
    for (int b = 0; b < blocks; b += 2)
    {
        const float* xb = x + 16 * b * slots;
        const float* hb = h + 16 * b * partitions;
        v8 re0 = {}, im0 = {}, re1 = {}, im1 = {};

        for (int j = 0; j < partitions; ++j)
        {
            // With 4 slots, block b = 1 and slot 2, this is x + 16 · (1 · 4 + 2) = x + 96; the
            // same slot's next block lies 16 · 4 = 64 floats further.
            const float* x0 = xb + 16 * slot[j];
            const float* x1 = x0 + 16 * slots;
            const float* h0 = hb + 16 * j;
            const float* h1 = h0 + 16 * partitions;
            const v8 xr0 = load<v8> (x0), xi0 = load<v8> (x0 + 8), hr0 = load<v8> (h0), hi0 = load<v8> (h0 + 8);
            const v8 xr1 = load<v8> (x1), xi1 = load<v8> (x1 + 8), hr1 = load<v8> (h1), hi1 = load<v8> (h1 + 8);
            const v8 pr0 = xr0 * hr0 - xi0 * hi0, pi0 = xi0 * hr0 + xr0 * hi0;
            const v8 pr1 = xr1 * hr1 - xi1 * hi1, pi1 = xi1 * hr1 + xr1 * hi1;
            // The sum starts from the first product itself, since adding it to 0 would turn a −0
            // into +0.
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

    // Bin 8 · blocks fits no tile: it is one complex pair per spectrum, behind all the tiles, so
    // its stride is 2 floats instead of 16.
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

// The same for two channels' spectra x0 and x1 in the same ring slots, into acc0 and
// acc1: each kernel value is loaded once for both, and the sums are those of the single
// channel's, term for term.
BRUMMEL_KERNEL_BODY void spectrumProductsPairBody (const float* x0, const float* x1, const int* slot, int slots,
                                                   const float* h, int partitions, float* acc0, float* acc1,
                                                   int blocks) noexcept
{
    // One block at a time here, as two channels already need the four running sums that the
    // single-channel version spends on two blocks.
    for (int b = 0; b < blocks; ++b)
    {
        const float* hb = h + 16 * b * partitions;
        const int xb = 16 * b * slots;
        v8 re0 = {}, im0 = {}, re1 = {}, im1 = {};

        for (int j = 0; j < partitions; ++j)
        {
            const float* hj = hb + 16 * j;
            // One offset serves both channels because their rings have the same layout and the
            // frames of equal age sit in equal slots.
            const int o = xb + 16 * slot[j];
            const v8 hr = load<v8> (hj), hi = load<v8> (hj + 8);
            const v8 xr0 = load<v8> (x0 + o), xi0 = load<v8> (x0 + o + 8);
            const v8 xr1 = load<v8> (x1 + o), xi1 = load<v8> (x1 + o + 8);
            const v8 pr0 = xr0 * hr - xi0 * hi, pi0 = xi0 * hr + xr0 * hi;
            const v8 pr1 = xr1 * hr - xi1 * hi, pi1 = xi1 * hr + xr1 * hi;
            re0 = j == 0 ? pr0 : re0 + pr0;
            im0 = j == 0 ? pi0 : im0 + pi0;
            re1 = j == 0 ? pr1 : re1 + pr1;
            im1 = j == 0 ? pi1 : im1 + pi1;
        }

        store (acc0 + 16 * b, re0);
        store (acc0 + 16 * b + 8, im0);
        store (acc1 + 16 * b, re1);
        store (acc1 + 16 * b + 8, im1);
    }

    const int xLast = 16 * blocks * slots;
    const float* hLast = h + 16 * blocks * partitions;
    const float* xs[2] = { x0 + xLast, x1 + xLast };
    float* accs[2] = { acc0, acc1 };
    for (int c = 0; c < 2; ++c)
    {
        float accRe = 0.0f, accIm = 0.0f;
        for (int j = 0; j < partitions; ++j)
        {
            const float* xj = xs[c] + 2 * slot[j];
            const float* hj = hLast + 2 * j;
            const float re = xj[0] * hj[0] - xj[1] * hj[1], im = xj[1] * hj[0] + xj[0] * hj[1];
            accRe = j == 0 ? re : accRe + re;
            accIm = j == 0 ? im : accIm + im;
        }
        accs[c][16 * blocks] = accRe;
        accs[c][16 * blocks + 1] = accIm;
    }
}

BRUMMEL_KERNEL_COPIES (void, spectrumProducts,
                       (const float* x, const int* slot, int slots, const float* h, int partitions, float* acc,
                        int blocks),
                       (x, slot, slots, h, partitions, acc, blocks))
BRUMMEL_KERNEL_COPIES (void, spectrumProductsPair,
                       (const float* x0, const float* x1, const int* slot, int slots, const float* h,
                        int partitions, float* acc0, float* acc1, int blocks),
                       (x0, x1, slot, slots, h, partitions, acc0, acc1, blocks))
} // namespace
// The farthest kernel partition reaches back firstPartition + partitionCount − 2 frames, which
// with the newest frame makes exactly that many slots plus one: partitions 1 to 4 need 4 slots.
// The slot list gets its full size here, so completePartition never allocates.
InputConvolution::Stage::Stage (int partitionLength, int firstPartitionIndex, int numPartitions)
    : partitionSize (partitionLength), firstPartition (firstPartitionIndex), partitionCount (numPartitions),
      slots (firstPartitionIndex + numPartitions - 1), blocks (partitionLength / 8), transform (2 * partitionLength)
{
    kernelSpectra = allocate (spectraSize (partitionCount));
    for (auto*& accumulator : accumulators)
        accumulator = allocate (spectraSize (1));
    sources.resize ((size_t) partitionCount);
}

InputConvolution::Stage::~Stage()
{
    // allocations owns every buffer of the stage; the pointers in Channel and the accumulators
    // only refer to them.
    for (auto* p : allocations)
        fftwf_free (p);
}

int InputConvolution::Stage::spectraSize (int count) const noexcept
{
    // Each spectrum takes 16 floats per tile and 2 for the last bin: 3 spectra of 16 blocks need
    // (256 + 2) · 3 = 774 floats.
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

// Overwrites the kernel spectra in place and allocates a temporary buffer, so it must not run
// alongside process. Channel state stays: output already prepared still comes from the former
// kernel until the next boundary.
void InputConvolution::Stage::setKernel (const float* kernel, int kernelLength)
{
    float* padded = fftwf_alloc_real ((size_t) (2 * partitionSize));

    for (int j = 0; j < partitionCount; ++j)
    {
        // Both forward transforms' factor 2 and the inverse's 2P are folded into the
        // kernel spectra.
        std::fill (padded, padded + 2 * partitionSize, 0.0f);
        const int start = (firstPartition + j) * partitionSize;

        // Taps fill only the first half; the zeros behind them keep the second half of the inverse
        // transform free of wrap-around. With partitions of 64, start = 128 and a kernel of 150
        // taps, 22 are copied; a partition wholly past the end becomes a zero spectrum.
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
        // Channels from an earlier call keep their buffers and running state. New ones start
        // silent at position 0, so they may be out of step with the older ones until reset.
        if (ch.frame != nullptr)
            continue;

        ch.frame = allocate (2 * partitionSize);
        ch.result = allocate (2 * partitionSize);
        ch.history = allocate (spectraSize (slots));
    }
}

// Clears the audio state but keeps the kernel and buffers. Afterwards all channels are in step,
// and the empty ring counts as silent past input.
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

// Equal positions alone are not enough: completePartition derives the slots for both channels from
// the first one's newest.
bool InputConvolution::Stage::inStep (int a, int b) const noexcept
{
    const auto &x = channels[(size_t) a], &y = channels[(size_t) b];
    return x.position == y.position && x.newest == y.newest;
}

void InputConvolution::Stage::process (int first, int group, const float* const* in, float* const* out, int n) noexcept
{
    for (int g = 0; g < group; ++g)
    {
        auto& ch = channels[(size_t) (first + g)];
        // Output and input use the same offset in the second halves: with partitions of 64 and
        // position 10, both start at index 74. The output is added before the input is copied, so
        // out must not overlap in.
        const float* tail = ch.result + partitionSize + ch.position;
        float* o = out[g];

        for (int i = 0; i < n; ++i)
            o[i] += tail[i];

        std::memcpy (ch.frame + partitionSize + ch.position, in[g], sizeof (float) * (size_t) n);
        ch.position += n;
    }

    // Checking the first channel suffices for a group in step. The test is for equality because a
    // count that respects the boundary lands exactly on it.
    if (channels[(size_t) first].position == partitionSize)
        completePartition (first, group);
}

void InputConvolution::Stage::completePartition (int first, int group) noexcept
{
    Channel* ch = channels.data() + first;

    for (int g = 0; g < group; ++g)
    {
        ch[g].position = 0;
        // Advancing first overwrites the oldest spectrum, which no kernel partition needs any
        // more.
        ch[g].newest = (ch[g].newest + 1) % slots;

        // Spectrum of the frame that just completed, straight into its slot.
        transform.forward (ch[g].frame, ch[g].history + 16 * ch[g].newest, 16 * slots,
                           ch[g].history + 16 * blocks * slots + 2 * ch[g].newest);
    }

    // The next partition's output: kernel partition J meets the frame completed J − 1
    // partitions ago.
    for (int j = 0; j < partitionCount; ++j)
    {
        const int back = firstPartition + j - 1;
        // Adding slots keeps the remainder from going negative: with 4 slots, newest = 1 and back
        // = 3, the result is (1 − 3 + 4) % 4 = 2.
        sources[(size_t) j] = (ch[0].newest - back + slots) % slots;
    }

    if (group == 2)
        spectrumProductsPair (ch[0].history, ch[1].history, sources.data(), slots, kernelSpectra, partitionCount,
                              accumulators[0], accumulators[1], blocks);
    else
        spectrumProducts (ch[0].history, sources.data(), slots, kernelSpectra, partitionCount, accumulators[0],
                          blocks);

    for (int g = 0; g < group; ++g)
    {
        transform.inverse (accumulators[g], 16, accumulators[g] + 16 * blocks, ch[g].result);
        // The current partition becomes the previous one for the next frame. This has to follow
        // the forward transform, which needs both halves; process then refills the second half.
        std::memmove (ch[g].frame, ch[g].frame + partitionSize, sizeof (float) * (size_t) partitionSize);
    }
}
