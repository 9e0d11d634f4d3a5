#pragma once

#include "engine/input_convolution.h"

#include <fftw3.h>

// One uniformly partitioned overlap-save convolver for the kernel taps
// [partitionSize · firstPartition, partitionSize · (firstPartition + partitionCount)).
// With firstPartition ≥ 1 the output for a partition only needs input from earlier
// partitions, so it is ready before its first sample is due.
//
// The transforms read and write the stage's own buffers in FFTW's interleaved layout, so
// nothing is copied between them and the spectrum products.
class InputConvolution::Stage
{
public:
    Stage (int partitionLength, int firstPartitionIndex, int numPartitions);
    ~Stage();

    Stage (const Stage&) = delete;
    Stage& operator= (const Stage&) = delete;

    // Takes the stage's taps from the whole kernel (shorter kernels are zero-padded).
    void setKernel (const float* kernel, int kernelLength);
    void setNumChannels (int numChannels);
    void reset() noexcept;

    // Adds the stage's output for count samples of channel c to out, then takes in those
    // count input samples. count must not cross a partition boundary: see samplesToBoundary.
    void process (int c, const float* in, float* out, int count) noexcept;
    int samplesToBoundary (int c) const noexcept;

private:
    struct Channel
    {
        float* frame = nullptr;  // previous and current partition, 2P samples
        float* result = nullptr; // the inverse transform; its second half is this stage's output for the current partition
        std::vector<fftwf_complex*> history;
        int newest = 0;
        int position = 0;
    };

    void completePartition (Channel& ch) noexcept;
    float* allocate (int count);

    const int partitionSize;  // samples per partition; the transforms are twice as long
    const int firstPartition; // the kernel partition this stage starts at
    const int partitionCount; // how many consecutive partitions it computes
    const int spectrumBins;   // partitionSize + 1 complex values of a real transform

    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    // Per kernel partition: its spectrum's real parts, each twice (re re), then its
    // imaginary parts as (−im im), ready for products with interleaved spectra.
    std::vector<float*> kernelSpectra;
    std::vector<Channel> channels;
    fftwf_complex* accumulator = nullptr;
    std::vector<float*> allocations;
};
