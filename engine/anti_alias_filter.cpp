/*
 * Builds and runs a streaming FIR low-pass. The taps from designTaps go to prepare, which must run
 * before process because it sizes the working buffers. Consecutive process calls form one stream,
 * as the tail of each block stays in the buffer as history for the next, until reset zeroes it.
 */
#include "engine/anti_alias_filter.h"

#include "engine/simd_kernels.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <numeric>
#include <cstring>

std::vector<float> AntiAliasFilter::designTaps (double hostRate, double internalRate)
{
    auto design = juce::dsp::FilterDesign<float>::designFIRLowpassKaiserMethod (
        (float) (hostRate * 0.5), internalRate, 0.05, -40.0);
    std::vector<float> taps (design->coefficients.begin(), design->coefficients.end());
    const double dcGain = std::accumulate (taps.begin(), taps.end(), 0.0);
    for (auto& t : taps)
        t = (float) (t / dcGain);
    return taps;
}

void AntiAliasFilter::prepare (const std::vector<float>& newTaps, int maxBlockSize)
{
    // An empty tap list becomes a single zero tap, so the history length never goes below zero.
    taps = newTaps.empty() ? std::vector<float> { 0.0f } : newTaps;
    buffer.assign (taps.size() - 1 + (size_t) std::max (maxBlockSize, 0), 0.0f);
    output.assign ((size_t) std::max (maxBlockSize, 0), 0.0f);
}

void AntiAliasFilter::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

void AntiAliasFilter::process (float* samples, int numSamples) noexcept
{
    const int history = (int) taps.size() - 1;
    numSamples = std::min (numSamples, (int) output.size());

    std::memcpy (buffer.data() + history, samples, sizeof (float) * (size_t) numSamples);
    simd::directConvolution (taps.data(), (int) taps.size(), buffer.data() + history, output.data(), numSamples);
    std::memcpy (samples, output.data(), sizeof (float) * (size_t) numSamples);
    // The newest samples become the next block's history. With 5 taps and a block of 2, entries 2
    // to 5 move to 0 to 3; the ranges overlap, hence memmove.
    std::memmove (buffer.data(), buffer.data() + numSamples, sizeof (float) * (size_t) history);
}
