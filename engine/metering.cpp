#include "engine/metering.h"

#include "engine/simd_kernels.h"

#include <cmath>
#include <cstring>

namespace
{
// The interpolation filter's four 12-tap phases, as published, without the standard's
// 12.04 dB pre-attenuation.
constexpr float coefficients[TruePeakMeter::phases][TruePeakMeter::taps] = {
    { 0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f, 0.1373291015625f,
      0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f, 0.0148925781250f, -0.0083007812500f },
    { -0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f, 0.4650878906250f,
      0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f, 0.0330810546875f, -0.0189208984375f },
    { -0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f, 0.7797851562500f,
      0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f, 0.0292968750000f, -0.0291748046875f },
    { -0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f, 0.9721679687500f,
      0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f, 0.0109863281250f, 0.0017089843750f }
};
} // namespace

MeterLevels::MeterLevels()
{
    // Nothing has been heard yet: silence, not full scale.
    for (auto& l : levels)
        l.store (silence);
}

void MeterLevels::resize (int newSize) noexcept
{
    newSize = juce::jlimit (0, capacity, newSize);

    for (int i = size(); i < newSize; ++i)
        set (i, silence);

    count.store (newSize, std::memory_order_release);
}

void TruePeakMeter::prepare (int newOutputChannels, int maxBlockSize)
{
    outputChannels = juce::jlimit (0, MeterLevels::capacity / 2, newOutputChannels);
    maxBlock = std::max (maxBlockSize, 0);
    const int channels = 2 * outputChannels;
    const int length = maxBlock + historyLength;

    if (history.getNumChannels() != channels || history.getNumSamples() != length)
    {
        history.setSize (channels, length);
        history.clear();
    }
}

void TruePeakMeter::reset() noexcept
{
    history.clear();
}

float TruePeakMeter::peakOf (const float* h, int numSamples) noexcept
{
    float peak = 0.0f;

    // Position j filters h[j] … h[j + 11]; in chunks that fit on the stack.
    constexpr int chunk = 256;
    float y[chunk];

    for (int j = 0; j < numSamples; j += chunk)
    {
        const int count = std::min (chunk, numSamples - j);

        for (const auto& phase : coefficients)
        {
            simd::directConvolution (phase, taps, h + j + taps - 1, y, count);
            peak = std::max (peak, simd::maxAbs (y, count));
        }
    }

    return peak;
}

void TruePeakMeter::measure (const float* const* channels, int numSamples, int bank, float* peaks) noexcept
{
    numSamples = std::min (numSamples, maxBlock);

    if (numSamples <= 0)
        return;

    for (int c = 0; c < outputChannels; ++c)
    {
        float* h = history.getWritePointer (c + bank * outputChannels);
        std::memcpy (h + historyLength, channels[c], sizeof (float) * (size_t) numSamples);
        peaks[c] = std::max (peaks[c], peakOf (h, numSamples));
        std::memmove (h, h + numSamples, sizeof (float) * historyLength);
    }
}

void TruePeakMeter::updateMeterLevels (const juce::AudioBuffer<float>& buffer, int numSamples, int bank,
                                       MeterLevels& levels) noexcept
{
    if (buffer.getNumChannels() < outputChannels || numSamples > buffer.getNumSamples())
        return;

    float peaks[MeterLevels::capacity / 2] {};
    measure (buffer.getArrayOfReadPointers(), numSamples, bank, peaks);

    for (int c = 0; c < outputChannels; ++c)
        levels.set (c + bank * outputChannels, 20.0f * std::log10 (peaks[c]));
}
