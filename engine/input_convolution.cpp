#include "engine/input_convolution.h"

#include "engine/convolution_stage.h"
#include "engine/simd_kernels.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int H = InputConvolution::headLength;

// After the head, stages that follow one another: each starts where the one before ends,
// at a whole number of its own partitions. One stage of fifteen partitions of 128 measures
// faster than 3 × 128 then 3 × 512 (and than heads of 64): every stage costs two
// transforms per partition, which weigh more than the longer spectrum products.
struct StageLayout
{
    int partitionSize;
    int partitions;
};
constexpr StageLayout layout[] = { { 128, 15 } };
} // namespace

InputConvolution::InputConvolution()
{
    int start = H;
    for (const auto& stage : layout)
    {
        stages.push_back (std::make_unique<Stage> (stage.partitionSize, start / stage.partitionSize, stage.partitions));
        start += stage.partitionSize * stage.partitions;
    }
    headKernel.assign (H, 0.0f);
}

InputConvolution::~InputConvolution() = default;

void InputConvolution::prepare (const float* kernel, int newKernelLength, int numChannels)
{
    kernelLength = std::max (newKernelLength, 0);
    std::fill (headKernel.begin(), headKernel.end(), 0.0f);
    std::copy (kernel, kernel + std::min (kernelLength, H), headKernel.begin());

    // Kernels longer than the stages reach are cut; the model's kernel fits exactly.
    for (auto& stage : stages)
    {
        stage->setKernel (kernel, kernelLength);
        stage->setNumChannels (std::max (numChannels, 0));
    }

    channelStates.assign ((size_t) std::max (numChannels, 0), ChannelState {});
    for (auto& state : channelStates)
    {
        state.recent.assign ((size_t) (2 * H - 1), 0.0f);
        state.scratch.assign ((size_t) H, 0.0f);
    }

    reset();
}

void InputConvolution::reset()
{
    for (auto& state : channelStates)
        std::fill (state.recent.begin(), state.recent.end(), 0.0f);

    for (auto& stage : stages)
        stage->reset();
}

void InputConvolution::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int count = std::min (numChannels, (int) channelStates.size());

    for (int c = 0; c < count; ++c)
    {
        auto& state = channelStates[(size_t) c];
        float* samples = channels[c];
        int done = 0;

        while (done < numSamples)
        {
            // Chunks end where any stage's partition ends, and are at most H long.
            int n = std::min (H, numSamples - done);
            for (auto& stage : stages)
                n = std::min (n, stage->samplesToBoundary (c));

            float* io = samples + done;
            float* history = state.recent.data();
            std::memcpy (history + H - 1, io, sizeof (float) * (size_t) n);
            simd::directConvolution (headKernel.data(), H, history + H - 1, state.scratch.data(), n);

            for (auto& stage : stages)
                stage->process (c, io, state.scratch.data(), n);

            std::memcpy (io, state.scratch.data(), sizeof (float) * (size_t) n);
            std::memmove (history, history + n, sizeof (float) * (size_t) (H - 1));
            done += n;
        }
    }
}
