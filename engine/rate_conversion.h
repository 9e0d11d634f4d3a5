#pragma once

#include "engine/polyphase_resampler.h"

// The trip from the host rate to the internal rate and back, around whatever runs in
// between. Both directions are linear-phase and centred, so the round trip is a pure
// delay of a whole number of host samples: the latency, chosen as the least that has
// every host sample's output ready by the time its block returns, however the host cuts
// the stream.
class RateConversion
{
public:
    // Allocates; resets.
    void prepare (double hostRate, double internalRate, int numChannels, int maxHostBlock);
    void reset() noexcept;

    int latencySamples() const noexcept { return latency; }
    int maxInternalSamplesPerBlock() const noexcept { return up.maxOutputsPerPush(); }

    // Takes n host samples (n ≤ maxHostBlock) and writes every internal sample they make
    // ready; returns how many.
    int toInternal (const float* const* host, int n, float* const* internal) noexcept;

    // Takes m internal samples and writes the next n host samples, the stream delayed by
    // the latency. Called after toInternal for the same n, it always has all n.
    void toHost (const float* const* internal, int m, float* const* host, int n) noexcept;

    const PolyphaseResampler& upsampler() const noexcept { return up; }
    const PolyphaseResampler& downsampler() const noexcept { return down; }

private:
    PolyphaseResampler up;
    PolyphaseResampler down;
    int latency = 0;
};
