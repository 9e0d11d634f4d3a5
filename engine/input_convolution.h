#pragma once

#include <memory>
#include <vector>

// Exact, zero-latency linear convolution of every channel with one long kernel:
// out[t] = Σ kernel[m] · in[t − m], m = 0 … K − 1.
//
// The first partition of the kernel runs in the time domain, so there is no latency;
// the rest runs as a uniformly partitioned overlap-save convolution whose output for a
// partition is ready before its first sample is due. The cost per sample is the same
// for every block size, and nothing is allocated while processing.
class InputConvolution
{
public:
    static constexpr int partitionSize = 128;

    InputConvolution();
    ~InputConvolution();

    InputConvolution (const InputConvolution&) = delete;
    InputConvolution& operator= (const InputConvolution&) = delete;

    // Installs the kernel (convolution order: kernel[0] weighs the current sample) and
    // sizes the state for the channel count. Allocates; clears the signal history.
    void prepare (const float* kernel, int kernelLength, int numChannels);

    // Forgets the signal history; the kernel stays.
    void reset();

    // Processes the first numChannels channels in place.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    int getKernelLength() const noexcept { return kernelLength; }

private:
    struct FftPlans;
    struct Spectrum
    {
        std::vector<float> re, im;
    };
    struct ChannelState
    {
        std::vector<float> frame;     // previous and current partition, 2P samples
        std::vector<float> tail;      // output of the kernel's later partitions for the current partition
        std::vector<Spectrum> history; // spectra of past frames, newest at historyHead
        int historyHead = 0;
        int position = 0;              // samples of the current partition already seen
    };

    void processChannel (ChannelState& state, float* samples, int numSamples) noexcept;
    void computeHead (const ChannelState& state, float* out, int first, int count) noexcept;
    void completePartition (ChannelState& state) noexcept;

    std::unique_ptr<FftPlans> plans;
    int kernelLength = 0;
    int numPartitions = 0;

    std::vector<float> headKernel;          // kernel[0 … P−1]
    std::vector<Spectrum> partitionSpectra; // spectra of kernel partitions 1 … numPartitions−1
    std::vector<ChannelState> channelStates;

    std::vector<float> headScratch;
    Spectrum accumulator;
};
