#include "engine/metering.h"

#include "engine/simd_kernels.h"

#include <cmath>
#include <cstring>

namespace
{
// The interpolation filter's four 12-tap phases, as published, without the standard's
// 12.04 dB pre-attenuation.
constexpr float coefficients[TruePeakMeter::phases][TruePeakMeter::historyLength] = {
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
    for (auto& l : levels)
        l.store (0.0f);
}

void MeterLevels::resize (int newSize) noexcept
{
    newSize = juce::jlimit (0, capacity, newSize);

    for (int i = size(); i < newSize; ++i)
        set (i, 0.0f);

    count.store (newSize, std::memory_order_release);
}

void TruePeakMeter::prepare (int newOutputChannels, int blockSize)
{
    outputChannels = newOutputChannels;
    const int channels = 2 * outputChannels;
    const int length = blockSize + historyLength;

    if (history.getNumChannels() != channels || history.getNumSamples() != length)
    {
        history.setSize (channels, length);
        history.clear();
    }
}

float TruePeakMeter::peakOf (const float* h, int numSamples) noexcept
{
    float peak = 0.0f;

    // The first eleven positions see only the taps that reach back into the stored
    // history; earlier samples are not kept.
    const int partial = std::min (numSamples, historyLength - 1);

    for (int j = 0; j < partial; ++j)
    {
        for (const auto& phase : coefficients)
        {
            float y = 0.0f;
            for (int k = 0; k <= j; ++k)
                y += phase[k] * h[j - k];
            peak = std::max (peak, std::abs (y));
        }
    }

    // The rest as one 12-tap filter per phase, in chunks that fit on the stack.
    constexpr int chunk = 256;
    float y[chunk];

    for (int j = partial; j < numSamples; j += chunk)
    {
        const int count = std::min (chunk, numSamples - j);

        for (const auto& phase : coefficients)
        {
            simd::directConvolution (phase, historyLength, h + j, y, count);
            peak = std::max (peak, simd::maxAbs (y, count));
        }
    }

    return peak;
}

void TruePeakMeter::updateMeterLevels (const juce::AudioBuffer<float>& buffer, int numSamples, int bank, MeterLevels& levels) noexcept
{
    const int length = history.getNumSamples();

    if (length != numSamples + historyLength)
        return;

    for (int c = 0; c < outputChannels; ++c)
    {
        const int index = c + bank * outputChannels;
        float* h = history.getWritePointer (index);

        std::memmove (h, h + length - historyLength, sizeof (float) * historyLength);

        if (buffer.hasBeenCleared())
            std::memset (h + historyLength, 0, sizeof (float) * (size_t) numSamples);
        else
            std::memcpy (h + historyLength, buffer.getReadPointer (c), sizeof (float) * (size_t) numSamples);

        const float peak = peakOf (h, numSamples);
        levels.set (index, 20.0f * std::log10 (peak));
    }
}
