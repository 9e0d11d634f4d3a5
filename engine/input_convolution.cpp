#include "engine/input_convolution.h"

#include "engine/convolution_stage.h"
#include "engine/head_convolution.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int H = InputConvolution::headLength;
static_assert (H == simd::headConvolutionTaps, "the head runs the fixed-length kernel");

// Room for this many chunks of input after the history before it is moved back.
constexpr int chunksPerMove = 16;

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
    headKernel.assign (H, SplattedTap {});
}

InputConvolution::~InputConvolution() = default;

void InputConvolution::prepare (const float* kernel, int newKernelLength, int numChannels)
{
    kernelLength = std::max (newKernelLength, 0);
    for (int m = 0; m < H; ++m)
        std::fill_n (headKernel[(size_t) m].lanes, 8, m < kernelLength ? kernel[m] : 0.0f);

    // Kernels longer than the stages reach are cut; the model's kernel fits exactly.
    for (auto& stage : stages)
    {
        stage->setKernel (kernel, kernelLength);
        stage->setNumChannels (std::max (numChannels, 0));
    }

    channelStates.assign ((size_t) std::max (numChannels, 0), ChannelState {});
    for (auto& state : channelStates)
    {
        state.input.assign ((size_t) (H - 1 + chunksPerMove * H), 0.0f);
    }

    reset();
}

void InputConvolution::reset()
{
    for (auto& state : channelStates)
    {
        std::fill (state.input.begin(), state.input.end(), 0.0f);
        state.position = H - 1;
    }

    for (auto& stage : stages)
        stage->reset();
}

bool InputConvolution::inStep (int a, int b) const noexcept
{
    for (const auto& stage : stages)
        if (! stage->inStep (a, b))
            return false;
    return true;
}

void InputConvolution::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int count = std::min (numChannels, (int) channelStates.size());

    // Channels at the same place in the stream run in pairs, so the spectrum products read
    // each kernel value once for both. They part only when a call leaves one out.
    for (int c = 0, group = 1; c < count; c += group)
    {
        group = c + 1 < count && inStep (c, c + 1) ? 2 : 1;
        processGroup (channels + c, c, group, numSamples);
    }
}

void InputConvolution::processGroup (float* const* samples, int first, int group, int numSamples) noexcept
{
    const float* in[2] = {};
    const float* ahead[2] = {};
    float* io[2] = {};
    int done = 0;

    while (done < numSamples)
    {
        // Chunks end where any stage's partition ends, and are at most H long.
        int n = std::min (H, numSamples - done);
        for (auto& stage : stages)
            n = std::min (n, stage->samplesToBoundary (first));

        for (int g = 0; g < group; ++g)
        {
            auto& state = channelStates[(size_t) (first + g)];
            if (state.position + n > (int) state.input.size())
            {
                std::memmove (state.input.data(), state.input.data() + state.position - (H - 1),
                              sizeof (float) * (size_t) (H - 1));
                state.position = H - 1;
            }

            // The chunk's input is kept in the history, so the output overwrites it in place.
            io[g] = samples[g] + done;
            in[g] = state.input.data() + state.position;
            std::memcpy (state.input.data() + state.position, io[g], sizeof (float) * (size_t) n);
            simd::headConvolution (headKernel[0].lanes, in[g], io[g], n);
            ahead[g] = io[g] + n;
            state.position += n;
        }

        // The input after this chunk is still in place: only the chunk is overwritten.
        for (auto& stage : stages)
            stage->process (first, group, in, io, n, ahead, numSamples - done - n);

        done += n;
    }
}
