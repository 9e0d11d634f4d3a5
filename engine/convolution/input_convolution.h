#pragma once

#include <memory>
#include <vector>

// Exact, zero-latency linear convolution of every channel with one long kernel:
// out[t] = Σ kernel[m] · in[t − m], m = 0 … K − 1.
//
// The kernel's first partition runs in the time domain, so nothing is delayed. The rest
// runs in the frequency domain in stages of uniformly partitioned overlap-save
// convolution (input_convolution.cpp lists them), where a partition's output is always
// computed from input that has already arrived. The cost
// per sample does not depend on the block size, and nothing is allocated while
// processing.
class InputConvolution
{
public:
    static constexpr int headLength = 128;

    InputConvolution();
    ~InputConvolution();

    InputConvolution (const InputConvolution&) = delete;
    InputConvolution& operator= (const InputConvolution&) = delete;

    // Installs the kernel (convolution order: kernel[0] weighs the current sample) and
    // sizes the state for the channel count. Allocates; clears the signal history.
    void prepare (const float* kernel, int kernelLength, int numChannels);

    // Forgets the signal history; the kernel stays.
    void reset() noexcept;

    // Processes the first numChannels channels in place.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    class Stage;

private:
    bool inStep (int a, int b) const noexcept;
    void processGroup (float* const* samples, int first, int group, int numSamples) noexcept;

    // The head's output for n samples whose input ends at in + n.
    void head (const float* in, float* out, int n) const noexcept;

    struct ChannelState
    {
        // The input: headLength − 1 samples of history before position, where the current
        // chunk goes. Moved back to the start only when full, so rarely.
        std::vector<float> input;
        int position = 0;
    };

    // A head tap for each of eight lanes, as the head's vector loop reads them.
    struct alignas (32) SplattedTap
    {
        float lanes[8];
    };

    int kernelLength = 0;
    std::vector<SplattedTap> headKernel;
    std::vector<std::unique_ptr<Stage>> stages;
    std::vector<ChannelState> channelStates;
};
