#include "engine/metering.h"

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
    // Tap-major copy of the table, so the four phases of one position are computed side
    // by side.
    struct TapMajor
    {
        alignas (16) float c[TruePeakMeter::historyLength][TruePeakMeter::phases];

        constexpr TapMajor() : c {}
        {
            for (int k = 0; k < TruePeakMeter::historyLength; ++k)
                for (int p = 0; p < TruePeakMeter::phases; ++p)
                    c[k][p] = coefficients[p][k];
        }
    };
    static constexpr TapMajor table;

    alignas (16) float peak[phases] {};

    // The first eleven positions see only the taps that reach back into the stored
    // history; earlier samples are not kept.
    for (int j = 0; j < numSamples; ++j)
    {
        const int taps = std::min (j + 1, TruePeakMeter::historyLength);
        alignas (16) float y[phases] {};

        for (int k = 0; k < taps; ++k)
        {
            const float x = h[j - k];

            for (int p = 0; p < phases; ++p)
                y[p] += table.c[k][p] * x;
        }

        for (int p = 0; p < phases; ++p)
            peak[p] = std::max (peak[p], std::abs (y[p]));
    }

    return std::max (std::max (peak[0], peak[1]), std::max (peak[2], peak[3]));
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
