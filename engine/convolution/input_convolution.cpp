#include "engine/convolution/input_convolution.h"

#include "engine/convolution/input_convolution_stage.h"
#include "engine/convolution/convolution_head.h"
#include "engine/simd/vector_ops.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int H = InputConvolution::headLength;
static_assert (H == convolution_head::length, "the head runs the fixed-length kernel");

// Room for this many chunks of input after the history before it is moved back.
constexpr int chunksPerMove = 16;
// The history's end, and behind it room for the lanes of the head's last vector that lie
// past a segment's end.
constexpr int historyEnd = H - 1 + chunksPerMove * H;
constexpr int lanePadding = 8;

// After the head, stages that follow one another: each starts where the one before ends,
// at a whole number of its own partitions. One stage of fifteen partitions of 128 measures
// faster than 3 × 128 then 3 × 512 (and than heads of 64): every stage costs two
// transforms per partition, which weigh more than the longer spectrum products.
// A segment's copy into the history, in vectors: bounded by the history's room, GCC
// expands memcpy here to a string move, whose start-up costs more than a short copy.
void copy (float* out, const float* in, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        vector_ops::store (out + i, vector_ops::load<vector_ops::v4> (in + i));
    for (; i < n; ++i)
        out[i] = in[i];
}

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
        state.input.assign ((size_t) (historyEnd + lanePadding), 0.0f);
    }

    reset();
}

void InputConvolution::reset() noexcept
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
    float* io[2] = {};

    for (int done = 0; done < numSamples;)
    {
        // A segment as long as the history has room for: the head runs over all of it in
        // whole vectors, and only the stages need it cut at their partitions.
        const int length = std::min (chunksPerMove * H, numSamples - done);

        for (int g = 0; g < group; ++g)
        {
            auto& state = channelStates[(size_t) (first + g)];
            if (state.position + length > historyEnd)
            {
                std::memmove (state.input.data(), state.input.data() + state.position - (H - 1),
                              sizeof (float) * (size_t) (H - 1));
                state.position = H - 1;
            }

            // The segment's input is kept in the history, so the output overwrites it in place.
            io[g] = samples[g] + done;
            in[g] = state.input.data() + state.position;
            copy (state.input.data() + state.position, io[g], length);
            head (in[g], io[g], length);
            state.position += length;
        }

        for (int offset = 0; offset < length;)
        {
            // Chunks end where any stage's partition ends.
            int n = length - offset;
            for (auto& stage : stages)
                n = std::min (n, stage->samplesToBoundary (first));

            // The rest of the segment's input follows the chunk in the history.
            const float* chunkIn[2] = {};
            const float* ahead[2] = {};
            float* chunkOut[2] = {};
            for (int g = 0; g < group; ++g)
            {
                chunkIn[g] = in[g] + offset;
                ahead[g] = chunkIn[g] + n;
                chunkOut[g] = io[g] + offset;
            }

            for (auto& stage : stages)
                stage->process (first, group, chunkIn, chunkOut, n, ahead, length - offset - n);

            offset += n;
        }

        done += length;
    }
}

void InputConvolution::head (const float* in, float* out, int n) const noexcept
{
    const int whole = n - n % 8;
    convolution_head::convolve (headKernel[0].lanes, in, out, whole);

    if (whole == n)
        return;

    // The last few outputs as one more vector, the same sums in the same order as the
    // head's one-at-a-time loop: its lanes past n read history not yet written (the room
    // behind historyEnd covers them), and are dropped.
    alignas (32) float last[8];
    convolution_head::convolve (headKernel[0].lanes, in + whole, last, 8);
    std::memcpy (out + whole, last, sizeof (float) * (size_t) (n - whole));
}
