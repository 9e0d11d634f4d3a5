#include "engine/metering.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
// Meters one block into bank 0 of a mono meter and returns the published level.
float meterBlock (TruePeakMeter& meter, MeterLevels& levels, const std::vector<float>& samples)
{
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    std::copy (samples.begin(), samples.end(), buffer.getWritePointer (0));
    meter.updateMeterLevels (buffer, buffer.getNumSamples(), 0, levels);
    return levels[0];
}
} // namespace

TEST (TruePeakMeter, KnownSignalsReadTheirTruePeak)
{
    struct Case
    {
        const char* name;
        std::vector<float> block;
        float expectedDb;
        float tolerance;
    };

    std::vector<float> quarterRate (512), alternating (512), impulse (512, 0.0f);
    for (size_t i = 0; i < 512; ++i)
    {
        quarterRate[i] = (float) (std::sqrt (2.0) * std::sin (M_PI / 2.0 * (double) i + M_PI / 4.0));
        alternating[i] = i % 2 == 0 ? 1.0f : -1.0f;
    }
    impulse[100] = 1.0f;

    const Case cases[] = { { "quarter-rate sine at 45 degrees", quarterRate, 3.09f, 0.02f },
                           { "alternating samples", alternating, 1.52f, 0.02f },
                           { "single impulse", impulse, 20.0f * std::log10 (0.97216796875f), 1e-4f } };

    for (const auto& c : cases)
    {
        TruePeakMeter meter;
        MeterLevels levels;
        meter.prepare (1, 512);
        levels.resize (2);
        EXPECT_NEAR (meterBlock (meter, levels, c.block), c.expectedDb, c.tolerance) << c.name;
    }
}

TEST (TruePeakMeter, SilenceReadsMinusInfinityAndHistoryCarriesOver)
{
    TruePeakMeter meter;
    MeterLevels levels;
    meter.prepare (1, 64);
    levels.resize (2);

    const std::vector<float> silence (64, 0.0f);
    EXPECT_TRUE (std::isinf (meterBlock (meter, levels, silence)) && meterBlock (meter, levels, silence) < 0.0f);

    // A sample in the last twelve positions is examined in the next call, not this one.
    std::vector<float> late (64, 0.0f);
    late[60] = 0.5f;
    EXPECT_TRUE (std::isinf (meterBlock (meter, levels, late)));
    EXPECT_NEAR (meterBlock (meter, levels, silence), 20.0f * std::log10 (0.5f * 0.97216796875f), 1e-4f);

    // A re-preparation with the same size keeps the history, another size clears it.
    meterBlock (meter, levels, late);
    meter.prepare (1, 64);
    EXPECT_FALSE (std::isinf (meterBlock (meter, levels, silence)));
    meterBlock (meter, levels, late);
    meter.prepare (1, 32);
    EXPECT_TRUE (std::isinf (meterBlock (meter, levels, std::vector<float> (32, 0.0f))));
}

TEST (MeterLevels, ResizeKeepsExistingEntries)
{
    MeterLevels levels;
    EXPECT_EQ (levels.size(), 2);
    levels.set (1, -6.0f);
    levels.resize (4);
    EXPECT_EQ (levels.size(), 4);
    EXPECT_EQ (levels[1], -6.0f);
    EXPECT_TRUE (std::isinf (levels[3]) && levels[3] < 0.0f) << "a new entry reads silence";
}

// The reading must not depend on how the stream is cut: every sample is filtered with all
// twelve taps, with the history carried across blocks.
TEST (TruePeakMeter, ReadingDoesNotDependOnTheBlockSize)
{
    const double rate = 48000.0;
    const float amplitude = 0.25f; // -12.04 dBFS
    const int length = 16384;

    for (int block : { 1, 2, 3, 4, 7, 8, 11, 12, 13, 64, 512, 4096, 8192 })
    {
        TruePeakMeter meter;
        meter.prepare (1, block);
        float peak = 0.0f;
        std::vector<float> samples ((size_t) block);

        for (int start = 0; start + block <= length; start += block)
        {
            for (int i = 0; i < block; ++i)
                samples[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * 300.0 * (start + i) / rate);
            const float* channels[] = { samples.data() };
            float blockPeak = 0.0f;
            meter.measure (channels, block, 0, &blockPeak);
            // A block that holds a whole period reads the sine's peak on its own too.
            if (start >= 8192 && block >= 160)
            {
                EXPECT_NEAR (20.0f * std::log10 (blockPeak), -12.04f, 0.05f) << "block " << block;
            }
            peak = std::max (peak, blockPeak);
        }
        EXPECT_NEAR (20.0f * std::log10 (peak), -12.04f, 0.05f) << "block " << block;
    }
}
