#include "engine/input_convolution.h"

#include "engine/simd_kernels.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
constexpr int P = InputConvolution::partitionSize;
constexpr int fftSize = 2 * P;
constexpr int bins = P + 1;

// FFTW's planner is not thread-safe, and hosts create instances on several threads.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

struct InputConvolution::FftPlans
{
    float* timeData = nullptr;
    fftwf_complex* frequencyData = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    FftPlans()
    {
        std::lock_guard<std::mutex> lock (plannerMutex());
        timeData = fftwf_alloc_real (fftSize);
        frequencyData = fftwf_alloc_complex (bins);
        forward = fftwf_plan_dft_r2c_1d (fftSize, timeData, frequencyData, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d (fftSize, frequencyData, timeData, FFTW_ESTIMATE);
    }

    ~FftPlans()
    {
        std::lock_guard<std::mutex> lock (plannerMutex());
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
        fftwf_free (timeData);
        fftwf_free (frequencyData);
    }

    // Forward transform of timeData into a split spectrum.
    void forwardInto (InputConvolution::Spectrum& s) noexcept
    {
        fftwf_execute (forward);

        for (int k = 0; k < bins; ++k)
        {
            s.re[(size_t) k] = frequencyData[k][0];
            s.im[(size_t) k] = frequencyData[k][1];
        }
    }

    // Inverse transform of a split spectrum into timeData (unnormalised).
    void inverseFrom (const InputConvolution::Spectrum& s) noexcept
    {
        for (int k = 0; k < bins; ++k)
        {
            frequencyData[k][0] = s.re[(size_t) k];
            frequencyData[k][1] = s.im[(size_t) k];
        }

        fftwf_execute (inverse);
    }
};

InputConvolution::InputConvolution()
    : plans (std::make_unique<FftPlans>())
{
    accumulator.re.assign (bins, 0.0f);
    accumulator.im.assign (bins, 0.0f);
    headScratch.assign (P, 0.0f);
}

InputConvolution::~InputConvolution() = default;

void InputConvolution::prepare (const float* kernel, int newKernelLength, int numChannels)
{
    kernelLength = std::max (newKernelLength, 0);
    numPartitions = std::max (1, (kernelLength + P - 1) / P);

    headKernel.assign (P, 0.0f);
    std::copy (kernel, kernel + std::min (kernelLength, P), headKernel.begin());

    // Later partitions, zero-padded to the frame length; the inverse transform's scale
    // is folded in here.
    partitionSpectra.assign ((size_t) numPartitions - 1, Spectrum {});

    for (int j = 1; j < numPartitions; ++j)
    {
        auto& s = partitionSpectra[(size_t) j - 1];
        s.re.assign (bins, 0.0f);
        s.im.assign (bins, 0.0f);

        std::fill (plans->timeData, plans->timeData + fftSize, 0.0f);
        const int first = j * P;
        const int count = std::min (P, kernelLength - first);

        for (int m = 0; m < count; ++m)
            plans->timeData[m] = kernel[first + m] / (float) fftSize;

        plans->forwardInto (s);
    }

    channelStates.assign ((size_t) std::max (numChannels, 0), ChannelState {});

    for (auto& state : channelStates)
    {
        state.frame.assign (fftSize, 0.0f);
        state.tail.assign (P, 0.0f);
        state.history.assign ((size_t) std::max (numPartitions - 1, 1), Spectrum {});

        for (auto& s : state.history)
        {
            s.re.assign (bins, 0.0f);
            s.im.assign (bins, 0.0f);
        }
    }

    reset();
}

void InputConvolution::reset()
{
    for (auto& state : channelStates)
    {
        std::fill (state.frame.begin(), state.frame.end(), 0.0f);
        std::fill (state.tail.begin(), state.tail.end(), 0.0f);

        for (auto& s : state.history)
        {
            std::fill (s.re.begin(), s.re.end(), 0.0f);
            std::fill (s.im.begin(), s.im.end(), 0.0f);
        }

        state.historyHead = 0;
        state.position = 0;
    }
}

void InputConvolution::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int count = std::min (numChannels, (int) channelStates.size());

    for (int c = 0; c < count; ++c)
        processChannel (channelStates[(size_t) c], channels[c], numSamples);
}

void InputConvolution::processChannel (ChannelState& state, float* samples, int numSamples) noexcept
{
    int done = 0;

    while (done < numSamples)
    {
        const int count = std::min (P - state.position, numSamples - done);
        float* io = samples + done;

        std::memcpy (state.frame.data() + P + state.position, io, sizeof (float) * (size_t) count);
        computeHead (state, headScratch.data(), state.position, count);

        for (int i = 0; i < count; ++i)
            io[i] = headScratch[(size_t) i] + state.tail[(size_t) (state.position + i)];

        state.position += count;
        done += count;

        if (state.position == P)
            completePartition (state);
    }
}

void InputConvolution::computeHead (const ChannelState& state, float* out, int first, int count) noexcept
{
    simd::directConvolution (headKernel.data(), P, state.frame.data() + P + first, out, count);
}

void InputConvolution::completePartition (ChannelState& state) noexcept
{
    state.position = 0;

    if (numPartitions > 1)
    {
        const int slots = (int) state.history.size();
        state.historyHead = (state.historyHead + 1) % slots;

        std::memcpy (plans->timeData, state.frame.data(), sizeof (float) * fftSize);
        plans->forwardInto (state.history[(size_t) state.historyHead]);

        // The next partition's output from kernel partitions 1 … J−1: partition j meets
        // the frame that completed j − 1 partitions ago.
        auto* accRe = accumulator.re.data();
        auto* accIm = accumulator.im.data();
        std::fill (accRe, accRe + bins, 0.0f);
        std::fill (accIm, accIm + bins, 0.0f);

        for (int j = 1; j < numPartitions; ++j)
        {
            const auto& x = state.history[(size_t) ((state.historyHead - (j - 1) + slots) % slots)];
            const auto& hSpec = partitionSpectra[(size_t) j - 1];
            simd::complexMultiplyAccumulate (accRe, accIm, x.re.data(), x.im.data(), hSpec.re.data(), hSpec.im.data(), bins);
        }

        plans->inverseFrom (accumulator);
        std::memcpy (state.tail.data(), plans->timeData + P, sizeof (float) * P);
    }

    std::memmove (state.frame.data(), state.frame.data() + P, sizeof (float) * P);
}
