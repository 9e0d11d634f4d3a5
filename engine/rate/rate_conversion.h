#pragma once

#include "engine/rate/half_band_converter.h"
#include "engine/rate/polyphase_resampler.h"

#include <vector>

// The trip from the host rate to the internal rate and back, around whatever runs in
// between. Both directions are linear-phase and centred, so the round trip is a pure
// delay of a whole number of host samples: the latency.
//
// Three routes, by the ratio of the rates (the first two where they fit in the latency):
// - exactly 2 (48 → 96 kHz, 96 → 192 kHz): a half-band filter each way;
// - more than 2 and not a whole number (44.1 → 96 kHz): a half-band filter to twice the
//   host rate, then a short polyphase step (88.2 → 96 kHz), and back the same way. The
//   half-band stage does the sharp filtering at the cost of half its taps; the step
//   after it only has to keep clear of images a whole host rate away;
// - any other: one polyphase filter each way.
//
// The latency is the one the plug-in has always reported: the least that has every host
// sample's output ready by the time its block returns, however the host cuts the stream,
// with one polyphase filter each way. Hosts keep it with their sessions, so the shorter
// filters keep it too: the way back then reads correspondingly later.
class RateConversion
{
public:
    // Allocates; resets.
    void prepare (double hostRate, double internalRate, int numChannels, int maxHostBlock);
    void reset() noexcept;

    int latencySamples() const noexcept { return latency; }
    int maxInternalSamplesPerBlock() const noexcept { return maxInternal; }

    // internal / host, as the rates divide.
    ResamplingRatio ratio() const noexcept { return overall; }

    // Takes n host samples (n ≤ maxHostBlock) and writes every internal sample they make
    // ready; returns how many.
    int toInternal (const float* const* host, int n, float* const* internal) noexcept;

    // Takes m internal samples and writes the next n host samples, the stream delayed by
    // the latency. Called after toInternal for the same n, it always has all n.
    void toHost (const float* const* internal, int m, float* const* host, int n) noexcept;

private:
    enum class Route
    {
        polyphase,
        halfBand,
        halfBandThenPolyphase
    };

    static int singleFilterLatency (double hostRate, double internalRate);
    bool prepareHalfBand (double hostRate, int numChannels, int maxHostBlock);
    bool prepareHalfBandThenPolyphase (double hostRate, double internalRate, int numChannels, int maxHostBlock);

    Route route = Route::polyphase;
    ResamplingRatio overall;
    HalfBandConverter upHalfBand, downHalfBand;
    PolyphaseResampler up, down;
    // Each channel's samples at twice the host rate, between the two stages (on the way
    // up, in the polyphase step's history).
    std::vector<std::vector<float>> downMiddle;
    std::vector<float*> upMiddlePointers, downMiddlePointers;
    int upMiddleLength = 0, downMiddleLength = 0;
    int latency = 0;
    int maxInternal = 0;
};
