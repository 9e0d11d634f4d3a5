#include "engine/convolution/input_convolution_stage.h"

#include "engine/simd/kernel_dispatch.h"
#include "engine/simd/vector_ops.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
using vector_ops::load;
using vector_ops::store;
using vector_ops::v8;

// For outputs i < B and channels c < C: acc[C i + c] = Σ x[c][slot[i][j]] · h[j] over the
// kernel partitions j in order. Spectra are in tiles of eight bins' real then imaginary
// parts (real_transform.h), tile-major: tile b of slot s at x + 16 (b · slots + s), of
// kernel partition j at h + 16 (b · partitions + j), so one bin block's data for all
// partitions lie together; the last bins follow all tiles. One bin block of all C · B
// sums stays in registers across all partitions and is stored once; each kernel value is
// loaded once for all of them, which cuts the loads and the traffic from the second-level
// cache. Every sum is the same, term for term, whatever C and B.
template <int C, int B>
BRUMMEL_KERNEL_BODY void spectrumProductsBody (const float* const* x, const int* const* slot, int slots,
                                               const float* h, int partitions, float* const* acc,
                                               int blocks) noexcept
{
    constexpr int S = C * B;
    const float* xc[(std::size_t) C];
    const int* si[(std::size_t) B];
    float* ac[(std::size_t) S];
    for (int c = 0; c < C; ++c)
        xc[c] = x[c];
    for (int i = 0; i < B; ++i)
        si[i] = slot[i];
    for (int k = 0; k < S; ++k)
        ac[k] = acc[k];

    for (int b = 0; b < blocks; ++b)
    {
        const float* hb = h + 16 * b * partitions;
        const int xb = 16 * b * slots;
        v8 re[(std::size_t) S], im[(std::size_t) S];

        for (int j = 0; j < partitions; ++j)
        {
            const float* hj = hb + 16 * j;
            const v8 hr = load<v8> (hj), hi = load<v8> (hj + 8);

            for (int i = 0; i < B; ++i)
            {
                const int o = xb + 16 * si[i][j];
                for (int c = 0; c < C; ++c)
                {
                    const v8 xr = load<v8> (xc[c] + o), xi = load<v8> (xc[c] + o + 8);
                    const v8 pr = xr * hr - xi * hi, pi = xi * hr + xr * hi;
                    re[C * i + c] = j == 0 ? pr : re[C * i + c] + pr;
                    im[C * i + c] = j == 0 ? pi : im[C * i + c] + pi;
                }
            }
        }

        for (int k = 0; k < S; ++k)
        {
            store (ac[k] + 16 * b, re[k]);
            store (ac[k] + 16 * b + 8, im[k]);
        }
    }

    const float* hLast = h + 16 * blocks * partitions;
    for (int i = 0; i < B; ++i)
        for (int c = 0; c < C; ++c)
        {
            const float* xLast = xc[c] + 16 * blocks * slots;
            float accRe = 0.0f, accIm = 0.0f;
            for (int j = 0; j < partitions; ++j)
            {
                const float* xj = xLast + 2 * si[i][j];
                const float* hj = hLast + 2 * j;
                const float re = xj[0] * hj[0] - xj[1] * hj[1], im = xj[1] * hj[0] + xj[0] * hj[1];
                accRe = j == 0 ? re : accRe + re;
                accIm = j == 0 ? im : accIm + im;
            }
            ac[C * i + c][16 * blocks] = accRe;
            ac[C * i + c][16 * blocks + 1] = accIm;
        }
}

#define BRUMMEL_SPECTRUM_PRODUCTS(name, C, B)                                                                      \
    BRUMMEL_KERNEL_BODY void name##Body (const float* const* x, const int* const* slot, int slots, const float* h, \
                                         int partitions, float* const* acc, int blocks) noexcept                   \
    {                                                                                                              \
        spectrumProductsBody<C, B> (x, slot, slots, h, partitions, acc, blocks);                                   \
    }                                                                                                              \
    BRUMMEL_KERNEL_COPIES (void, name,                                                                             \
                           (const float* const* x, const int* const* slot, int slots, const float* h,              \
                            int partitions, float* const* acc, int blocks),                                        \
                           (x, slot, slots, h, partitions, acc, blocks))

BRUMMEL_SPECTRUM_PRODUCTS (productsOne, 1, 1)
BRUMMEL_SPECTRUM_PRODUCTS (productsPair, 2, 1)
BRUMMEL_SPECTRUM_PRODUCTS (productsOneTwice, 1, 2)
BRUMMEL_SPECTRUM_PRODUCTS (productsPairTwice, 2, 2)
#undef BRUMMEL_SPECTRUM_PRODUCTS

using Products = void (*) (const float* const*, const int* const*, int, const float*, int, float* const*,
                           int) noexcept;
constexpr Products products[2][2] = { { productsOne, productsOneTwice }, { productsPair, productsPairTwice } };
} // namespace

InputConvolution::Stage::Stage (int partitionLength, int firstPartitionIndex, int numPartitions)
    : partitionSize (partitionLength), firstPartition (firstPartitionIndex), partitionCount (numPartitions),
      slots (firstPartitionIndex + numPartitions), blocks (partitionLength / 8), transform (2 * partitionLength)
{
    kernelSpectra = allocate (spectraSize (partitionCount));
    for (auto*& accumulator : accumulators)
        accumulator = allocate (spectraSize (1));
    for (auto& s : sources)
        s.resize ((size_t) partitionCount);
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

float* InputConvolution::Stage::allocate (int count)
{
    // From FFTW's allocator, as the plans expect of the transforms' time buffers.
    auto* p = fftwf_alloc_real ((size_t) count);
    std::fill (p, p + count, 0.0f);
    allocations.push_back (p);
    return p;
}

void InputConvolution::Stage::setKernel (const float* kernel, int wholeLength)
{
    float* padded = fftwf_alloc_real ((size_t) (2 * partitionSize));

    for (int j = 0; j < partitionCount; ++j)
    {
        // Both forward transforms' factor 2 and the inverse's 2P are folded into the
        // kernel spectra.
        std::fill (padded, padded + 2 * partitionSize, 0.0f);
        const int start = (firstPartition + j) * partitionSize;

        for (int m = 0; m < partitionSize && start + m < wholeLength; ++m)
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
        ch.next = allocate (2 * partitionSize);
        ch.history = allocate (spectraSize (slots));
    }
}

void InputConvolution::Stage::reset() noexcept
{
    for (auto& ch : channels)
    {
        std::fill (ch.frame, ch.frame + 2 * partitionSize, 0.0f);
        std::fill (ch.result, ch.result + 2 * partitionSize, 0.0f);
        std::fill (ch.next, ch.next + 2 * partitionSize, 0.0f);
        ch.nextReady = false;
        std::fill (ch.history, ch.history + spectraSize (slots), 0.0f);
        ch.newest = 0;
        ch.position = 0;
    }
}

int InputConvolution::Stage::samplesToBoundary (int c) const noexcept
{
    return partitionSize - channels[(size_t) c].position;
}

bool InputConvolution::Stage::inStep (int a, int b) const noexcept
{
    const auto &x = channels[(size_t) a], &y = channels[(size_t) b];
    return x.position == y.position && x.newest == y.newest && x.nextReady == y.nextReady;
}

void InputConvolution::Stage::process (int first, int group, const float* const* in, float* const* out, int count,
                                       const float* const* ahead, int aheadCount) noexcept
{
    for (int g = 0; g < group; ++g)
    {
        auto& ch = channels[(size_t) (first + g)];
        const float* tail = ch.result + partitionSize + ch.position;
        float* o = out[g];

        for (int i = 0; i < count; ++i)
            o[i] += tail[i];

        std::memcpy (ch.frame + partitionSize + ch.position, in[g], sizeof (float) * (size_t) count);
        ch.position += count;
    }

    if (channels[(size_t) first].position == partitionSize)
        completePartition (first, group, ahead, aheadCount);
}

void InputConvolution::Stage::completePartition (int first, int group, const float* const* ahead,
                                                 int aheadCount) noexcept
{
    Channel* ch = channels.data() + first;

    if (ch[0].nextReady)
    {
        takePreparedOutput (ch, group);
        return;
    }

    // When the call holds the whole next partition already, its frame is transformed now
    // and the products give the two outputs after it in one pass.
    const int outputs = aheadCount >= partitionSize ? 2 : 1;
    transformFrames (ch, group, outputs, ahead);
    computeOutputs (ch, group, outputs);
}

// Done with the partition before: the frame's spectrum and this output.
void InputConvolution::Stage::takePreparedOutput (Channel* ch, int group) const noexcept
{
    for (int g = 0; g < group; ++g)
    {
        ch[g].position = 0;
        ch[g].nextReady = false;
        std::swap (ch[g].result, ch[g].next);
        std::memmove (ch[g].frame, ch[g].frame + partitionSize, sizeof (float) * (size_t) partitionSize);
    }
}

// The spectra of the frame just completed and, for two outputs, of the one after it.
void InputConvolution::Stage::transformFrames (Channel* ch, int group, int outputs, const float* const* ahead) noexcept
{
    for (int g = 0; g < group; ++g)
    {
        ch[g].position = 0;

        for (int f = 0; f < outputs; ++f)
        {
            if (f == 1)
            {
                std::memmove (ch[g].frame, ch[g].frame + partitionSize, sizeof (float) * (size_t) partitionSize);
                std::memcpy (ch[g].frame + partitionSize, ahead[g], sizeof (float) * (size_t) partitionSize);
            }

            // Spectrum of the frame that just completed, straight into its slot.
            ch[g].newest = (ch[g].newest + 1) % slots;
            transform.forward (ch[g].frame, ch[g].history + 16 * ch[g].newest, 16 * slots,
                               ch[g].history + 16 * blocks * slots + 2 * ch[g].newest);
        }
    }
}

// The products of the spectra in the rings with the kernel's, and their inverse transforms:
// the outputs.
void InputConvolution::Stage::computeOutputs (Channel* ch, int group, int outputs) noexcept
{
    // Output i: kernel partition J meets the frame completed J − 1 partitions before it,
    // the last of them the newest.
    const int* slotsOf[2] = {};
    for (int i = 0; i < outputs; ++i)
    {
        for (int j = 0; j < partitionCount; ++j)
        {
            const int back = firstPartition + j - 1 + outputs - 1 - i;
            sources[(size_t) i][(size_t) j] = (ch[0].newest - back + slots) % slots;
        }
        slotsOf[i] = sources[(size_t) i].data();
    }

    const float* spectra[2] = { ch[0].history, group == 2 ? ch[1].history : nullptr };
    products[group - 1][outputs - 1](spectra, slotsOf, slots, kernelSpectra, partitionCount, accumulators,
                                     blocks);

    for (int g = 0; g < group; ++g)
    {
        const float* acc = accumulators[g];
        transform.inverse (acc, 16, acc + 16 * blocks, ch[g].result);

        if (outputs == 2)
        {
            acc = accumulators[group + g];
            transform.inverse (acc, 16, acc + 16 * blocks, ch[g].next);
            ch[g].nextReady = true;
        }
        else
        {
            std::memmove (ch[g].frame, ch[g].frame + partitionSize, sizeof (float) * (size_t) partitionSize);
        }
    }
}
