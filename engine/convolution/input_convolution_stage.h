#pragma once

#include "engine/convolution/input_convolution.h"
#include "engine/convolution/real_transform.h"

// One uniformly partitioned overlap-save convolver for the kernel taps
// [partitionSize · firstPartition, partitionSize · (firstPartition + partitionCount)).
// With firstPartition ≥ 1 the output for a partition only needs input from earlier
// partitions, so it is ready before its first sample is due.
//
// Spectra are planar, in tiles of eight bins (real_transform.h), so the products run on
// whole vectors without shuffles. Several spectra (the kernel's partitions, a channel's
// ring) are stored tile-major, so the products read one bin block of all of them together.
class InputConvolution::Stage
{
public:
    Stage (int partitionLength, int firstPartitionIndex, int numPartitions);
    ~Stage();

    Stage (const Stage&) = delete;
    Stage& operator= (const Stage&) = delete;

    // Takes the stage's taps from the whole kernel (shorter kernels are zero-padded).
    void setKernel (const float* kernel, int wholeLength);
    void setNumChannels (int numChannels);
    void reset() noexcept;

    // For the group of channels first … first + group − 1 (one or two, in step): adds the
    // stage's output for count samples to out[g], then takes in those count input samples
    // in[g]. count must not cross a partition boundary: see samplesToBoundary. ahead[g]
    // holds the aheadCount input samples that follow in the same call, if any: the work
    // for a partition they complete may be done early, with the same results.
    void process (int first, int group, const float* const* in, float* const* out, int count,
                  const float* const* ahead, int aheadCount) noexcept;
    int samplesToBoundary (int c) const noexcept;

    // Whether channels a and b stand at the same place in the partitions and the ring.
    bool inStep (int a, int b) const noexcept;

private:
    struct Channel
    {
        float* frame = nullptr;   // previous and current partition, 2P samples
        float* result = nullptr;  // the inverse transform; its second half is this stage's output for the current partition
        float* next = nullptr;    // the same for the next partition, if nextReady
        bool nextReady = false;   // also the current frame's spectrum is in the ring already
        float* history = nullptr; // a ring of the latest frames' spectra, one slot each, tile-major
        int newest = 0;
        int position = 0;
    };

    // completePartition's steps: the output prepared with the partition before; else the
    // completed frames' spectra, then the products and their inverse transforms.
    void completePartition (int first, int group, const float* const* ahead, int aheadCount) noexcept;
    void takePreparedOutput (Channel* ch, int group) const noexcept;
    void transformFrames (Channel* ch, int group, int outputs, const float* const* ahead) noexcept;
    void computeOutputs (Channel* ch, int group, int outputs) noexcept;
    float* allocate (int count);
    int spectraSize (int count) const noexcept; // floats for count spectra

    const int partitionSize;  // samples per partition; the transforms are twice as long
    const int firstPartition; // the kernel partition this stage starts at
    const int partitionCount; // how many consecutive partitions it computes
    const int slots;          // spectra in a channel's ring: as far as the farthest partition reaches back, and one ahead
    const int blocks;         // tiles of eight bins in a spectrum, besides the last bin

    RealTransform transform;

    // The kernel partitions' spectra, tile-major, scaled for the transforms.
    float* kernelSpectra = nullptr;
    std::vector<Channel> channels;
    std::vector<int> sources[2]; // per output and kernel partition, the ring slot it meets
    float* accumulators[4] = {}; // the products, per output and channel of a group
    std::vector<float*> allocations;
};
