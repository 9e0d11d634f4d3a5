/*
 * Feeds the processor and its engine the extremes a host can send, and checks that the output
 * stays finite and that later blocks recover. Three of the tests run on one static processor, so
 * settings and signal history pass from test to test; each therefore sets the layout first and
 * then prepares. The last test drives an engine of its own and reads its inner state through a
 * probe.
 */
#include "depth_engine_probe.h"
#include "plugin/processor.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
VelariAudioProcessor& sharedProcessor()
{
    static VelariAudioProcessor processor;
    return processor;
}

// ASSERT_TRUE returns from this helper only, so after a refused layout the calling test still runs
// on, already marked as failed.
void setLayout (VelariAudioProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));
}
} // namespace

TEST (HostAbuse, EveryRateBlockSizeAndLayoutGivesFiniteOutput)
{
    auto& p = sharedProcessor();
    juce::MidiBuffer midi;

    for (int channels : { 1, 2 })
    {
        setLayout (p, channels);

        for (double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
        {
            p.prepareToPlay (rate, 512);
            int offset = 0;

            // The host announced 512 samples, yet 8192 arrive at once; the sizes around it check
            // the change in both directions. The offset keeps the programme continuous: the blocks
            // start at 0, 1, 3, 10, 74, 586 and so on.
            for (int n : { 1, 2, 7, 64, 512, 8192, 33, 512 })
            {
                juce::AudioBuffer<float> b (channels, n);
                test_support::fillProgramme (b, rate, offset);
                offset += n;
                p.processBlock (b, midi);
                ASSERT_TRUE (test_support::allFinite (b)) << rate << " Hz, " << n << " samples, " << channels << " ch";
            }

            // Only NaN is refused, because a meter may read infinite on silence.
            for (int i = 0; i < 2 * channels; ++i)
                EXPECT_FALSE (std::isnan (p.getMeterLevels()[i]));
        }
    }

    setLayout (p, 2);
}

TEST (HostAbuse, NonFiniteInputNeverPoisonsTheEngine)
{
    auto& p = sharedProcessor();
    setLayout (p, 2);
    p.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;

    // The last value is finite but close to float's limit of about 3.4e38, so merely doubling it
    // overflows.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f };

    for (float value : bad)
    {
        juce::AudioBuffer<float> b (2, 256);
        test_support::fillProgramme (b, 48000.0, 0);
        b.setSample (0, 17, value);
        b.setSample (1, 200, value);
        p.processBlock (b, midi);
        EXPECT_TRUE (test_support::allFinite (b)) << value;

        juce::AudioBuffer<float> next (2, 256);
        test_support::fillProgramme (next, 48000.0, 256);
        p.processBlock (next, midi);
        EXPECT_TRUE (test_support::allFinite (next)) << value;
        // A muted engine would pass the finite check too, so the clean block must also carry
        // signal.
        EXPECT_GT (test_support::rms (next, 0), 1e-4) << value;
    }

    // Full-scale gain on huge but finite input stays finite too.
    auto* gain = p.valueTreeState.getParameter ("Input Gain");
    gain->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> huge (2, 256);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (huge.getWritePointer (c), 1.0e30f, 256);
    p.processBlock (huge, midi);
    EXPECT_TRUE (test_support::allFinite (huge));
    // The processor is shared, so the gain must not stay at its top for the next test.
    gain->setValueNotifyingHost (0.5f);
}

TEST (HostAbuse, SilenceInGivesSilenceOut)
{
    auto& p = sharedProcessor();
    setLayout (p, 2);
    p.prepareToPlay (44100.0, 512);
    juce::MidiBuffer midi;

    // What came before rings out through the cell's memory: inaudible within four
    // blocks, then exact silence once the state has decayed past the smallest float,
    // and it stays exact.
    int firstSilentBlock = -1;
    for (int block = 0; block < 24; ++block)
    {
        juce::AudioBuffer<float> b (2, 512);
        b.clear();
        p.processBlock (b, midi);
        const float magnitude = b.getMagnitude (0, 512);
        if (block >= 4)
        {
            EXPECT_LT (magnitude, 1.0e-9f) << block;
        }
        // The first exactly silent block is latched, and from then on the magnitude must be zero:
        // if it is block 9, blocks 9 to 23 are held to that.
        if (magnitude == 0.0f && firstSilentBlock < 0)
            firstSilentBlock = block;
        if (firstSilentBlock >= 0)
        {
            EXPECT_EQ (magnitude, 0.0f) << block;
        }
    }
    EXPECT_GE (firstSilentBlock, 0);
    // Sixteen blocks of 512 are 8192 samples, about 186 ms at 44.1 kHz.
    EXPECT_LE (firstSilentBlock, 16);
    EXPECT_TRUE (std::isinf (p.getMeterLevels()[0]));
    EXPECT_TRUE (std::isinf (p.getMeterLevels()[3]));
}

TEST (HostAbuse, NonFiniteParameterValuesAreIgnored)
{
    DepthEngine engine;
    const DepthEngineProbe probe { engine };
    EngineParameters p;
    p.depth = 6.0f;
    engine.prepare (48000.0, 256, 2, 2, p);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EngineParameters bad = p;
    bad.depth = nan;
    bad.depthEq = nan;
    bad.inputGainDb = nan;
    bad.outputGainDb = std::numeric_limits<float>::infinity();

    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> b (2, 256);
        test_support::fillProgramme (b, 48000.0, block * 256);
        engine.process (b, bad);
        ASSERT_TRUE (test_support::allFinite (b)) << block;
        EXPECT_GT (test_support::rms (b, 0), 1e-4) << block;
    }

    // The knobs in force stay those of the last finite values.
    EXPECT_EQ (probe.activeVariant().network.depthAmount, depthAmountFor (p));
    EXPECT_EQ (probe.inputGain(), 1.0f);

    // A preparation with non-finite values starts from the defaults.
    engine.prepare (48000.0, 256, 2, 2, bad);
    // The depth of 6 from the first preparation must not survive, so the amount is 0 rather than
    // depthAmountFor (p).
    EXPECT_EQ (probe.activeVariant().network.depthAmount, 0.0f);
    EXPECT_EQ (probe.outputGain(), 1.0f);
}
