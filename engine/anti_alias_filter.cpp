#include "engine/anti_alias_filter.h"

#include "engine/simd_kernels.h"

#include <algorithm>
#include <cstring>

void AntiAliasFilter::prepare (const std::vector<float>& newTaps, int maxBlockSize)
{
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
    std::memmove (buffer.data(), buffer.data() + numSamples, sizeof (float) * (size_t) history);
}
