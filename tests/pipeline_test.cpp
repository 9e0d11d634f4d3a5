#include "allocation_counter.h"
#include "engine/gain_stage.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace
{
DepthEngine& sharedEngine()
{
    // Parsing both documents takes a moment; tests that only need a fresh preparation
    // share one engine.
    static DepthEngine engine;
    return engine;
}

juce::AudioBuffer<float> programme (int channels, int n, double rate, int offset = 0)
{
    juce::AudioBuffer<float> b (channels, n);
    test_support::fillProgramme (b, rate, offset);
    return b;
}
} // namespace

TEST (Pipeline, InternalRateAndBlockSizeFollowTheHostRate)
{
    struct Case
    {
        double rate;
        bool highRate;
        int internalBlock;
        bool filtered;
    };
    const Case cases[] = { { 22050.0, false, 2230, true }, { 44100.0, false, 1115, true },
                           { 48000.0, false, 1024, true }, { 48001.0, true, 2048, true },
                           { 88200.0, true, 1115, true },  { 96000.0, true, 1024, true },
                           { 192000.0, true, 512, false }, { 384000.0, true, 256, false } };

    auto& engine = sharedEngine();
    for (const auto& c : cases)
    {
        engine.prepare (c.rate, 512, 2, 2, {});
        EXPECT_EQ (engine.usesHighRateModel(), c.highRate) << c.rate;
        EXPECT_EQ (engine.getInternalRate(), c.highRate ? 192000.0 : 96000.0) << c.rate;
        EXPECT_EQ (engine.getInternalBlockSize(), c.internalBlock) << c.rate;
        EXPECT_EQ (engine.filtersBeforeDownsampling(), c.filtered) << c.rate;
        // A 46-tap Kaiser low-pass at half the host rate.
        EXPECT_EQ (engine.getAntiAliasCoefficients().coefficients.size(), 46) << c.rate;
    }
}

TEST (Pipeline, BlockSizeChangesRePrepare)
{
    auto& engine = sharedEngine();
    const EngineParameters p;

    engine.prepare (48000.0, 512, 2, 2, p);
    int prepared = engine.getPreparationCount();
    for (int i = 0; i < 3; ++i)
    {
        auto b = programme (2, 512, 48000.0);
        engine.process (b, p);
    }
    EXPECT_EQ (engine.getPreparationCount(), prepared);

    for (int i = 0; i < 3; ++i)
    {
        auto b = programme (2, 256, 48000.0);
        engine.process (b, p);
    }
    EXPECT_EQ (engine.getPreparationCount(), prepared + 1);
    EXPECT_EQ (engine.getLastBlockSize(), 256);

    engine.prepare (48000.0, 1024, 2, 2, p);
    prepared = engine.getPreparationCount();
    auto b = programme (2, 512, 48000.0);
    engine.process (b, p);
    EXPECT_EQ (engine.getPreparationCount(), prepared + 1);
    EXPECT_EQ (engine.getInternalBlockSize(), 1024);

    prepared = engine.getPreparationCount();
    for (int n : { 256, 512, 256 })
    {
        auto c = programme (2, n, 48000.0);
        engine.process (c, p);
    }
    EXPECT_EQ (engine.getPreparationCount(), prepared + 3);
}

TEST (GainStage, RampsOverOneBlockThenHolds)
{
    EXPECT_FLOAT_EQ (linearGainFor (-20.0f), 0.1f);
    EXPECT_FLOAT_EQ (linearGainFor (20.0f), 10.0f);
    const float g = linearGainFor (6.0f);
    EXPECT_NEAR (g, 1.9953f, 1e-4f);

    juce::AudioBuffer<float> block (2, 64);
    float previous = 1.0f;

    for (int pass = 0; pass < 2; ++pass)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 1.0f, 64);
        applyGainStage (block, 64, previous, g);
        EXPECT_EQ (previous, g);

        for (int c = 0; c < 2; ++c)
        {
            // Sample k of the ramp gets 1 + k (g − 1) / 64, accumulated in float; the
            // block after it the constant g.
            float expected = 1.0f;
            const float step = (g - 1.0f) / 64.0f;
            for (int k = 0; k < 64; ++k)
            {
                ASSERT_EQ (block.getSample (c, k), pass == 0 ? expected : g) << "pass " << pass << ", sample " << k;
                expected += step;
            }
        }
    }

    // A gain of 0 clears the block.
    float current = 0.0f;
    applyGainStage (block, 64, current, 0.0f);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
}

TEST (Pipeline, PreparationStartsFromTheCurrentGainsWithoutARamp)
{
    auto& engine = sharedEngine();
    EngineParameters p;
    p.inputGainDb = -20.0f;
    p.outputGainDb = 6.0f;
    engine.prepare (48000.0, 64, 2, 2, p);
    EXPECT_EQ (engine.getPreviousInputGain(), linearGainFor (-20.0f));
    EXPECT_EQ (engine.getPreviousOutputGain(), linearGainFor (6.0f));

    p.inputGainDb = 0.0f;
    auto b = programme (2, 64, 48000.0);
    engine.process (b, p);
    EXPECT_EQ (engine.getPreviousInputGain(), 1.0f);
}

TEST (Pipeline, BypassPassesAudioBitExactAndFreezesTheMeters)
{
    auto& engine = sharedEngine();
    EngineParameters p;
    engine.prepare (44100.0, 256, 2, 2, p);
    auto warm = programme (2, 256, 44100.0);
    engine.process (warm, p);
    const float levelBefore = engine.getMeterLevels()[2];

    p.bypass = 1.0f;
    p.inputGainDb = 12.0f;
    auto b = programme (2, 256, 44100.0, 999);
    const auto copy = b;
    engine.process (b, p);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (b.getSample (c, i), copy.getSample (c, i));
    EXPECT_EQ (engine.getMeterLevels()[2], levelBefore);
    EXPECT_EQ (engine.getPreviousInputGain(), 1.0f);

    auto empty = juce::AudioBuffer<float> (2, 0);
    const int prepared = engine.getPreparationCount();
    p.bypass = 0.0f;
    engine.process (empty, p);
    EXPECT_EQ (engine.getPreparationCount(), prepared);
}

TEST (Pipeline, KnobChangesGlideOnceAndEqSwitchOffPinsTheEqAmount)
{
    auto& engine = sharedEngine();
    EngineParameters p;
    p.depthEqSwitch = 0.0f;
    engine.prepare (48000.0, 128, 2, 2, p);

    auto run = [&] {
        auto b = programme (2, 128, 48000.0);
        engine.process (b, p);
        return engine.lastBlockWasTransition();
    };

    EXPECT_FALSE (run());
    p.depthEq = 3.7f; // switched off: no effect
    EXPECT_FALSE (run());
    EXPECT_EQ (engine.activeVariant().network.eqAmount, 0.0f);

    p.depth = 15.0f;
    EXPECT_TRUE (run());
    EXPECT_EQ (engine.activeVariant().network.depthAmount, 1.0f);
    EXPECT_FALSE (run());

    p.depthEqSwitch = 1.0f;
    p.depthEq = 4.0f;
    EXPECT_TRUE (run());
    EXPECT_EQ (engine.activeVariant().network.eqAmount, 0.8f);
}

TEST (Pipeline, PreparationAtANewRateComputesThatVariantsWeights)
{
    auto& engine = sharedEngine();
    EngineParameters p;
    p.depth = -6.0f;
    p.depthEq = 2.0f;
    engine.prepare (44100.0, 512, 2, 2, p);
    engine.prepare (96000.0, 512, 2, 2, p);
    EXPECT_TRUE (engine.usesHighRateModel());
    EXPECT_EQ (engine.activeVariant().network.depthAmount, depthAmountFor (p));
    EXPECT_EQ (engine.activeVariant().network.eqAmount, eqAmountFor (p));

    ModelVariant reference;
    model_document::loadVariant (reference, test_support::document (true));
    reference.network.computeWeights (eqAmountFor (p), depthAmountFor (p));
    EXPECT_EQ (engine.activeVariant().network.Whh, reference.network.Whh);
}

TEST (Pipeline, ProcessesProgrammeIntoFiniteAudibleOutput)
{
    auto& engine = sharedEngine();
    const EngineParameters p;
    engine.prepare (48000.0, 512, 2, 2, p);

    double inEnergy = 0.0, outEnergy = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        auto b = programme (2, 512, 48000.0, block * 512);
        inEnergy += test_support::rms (b, 0);
        engine.process (b, p);
        ASSERT_TRUE (test_support::allFinite (b));
        if (block > 5)
            outEnergy += test_support::rms (b, 0);
    }
    EXPECT_GT (outEnergy, 0.01 * inEnergy);
    EXPECT_GT (engine.getMeterLevels()[0], -20.0f);
    EXPECT_GT (engine.getMeterLevels()[2], -60.0f);
}

TEST (Pipeline, NoAllocationWhileTheBlockSizeStays)
{
    auto& engine = sharedEngine();
    EngineParameters p;

    for (double rate : { 44100.0, 96000.0 })
    {
        engine.prepare (rate, 512, 2, 2, p);
        auto b = programme (2, 512, rate);

        {
            // The counter must see allocations at all, or the check below proves nothing.
            AllocationCounter probe;
            std::vector<float> allocated (100);
            ASSERT_GT (probe.count(), 0u);
        }

        AllocationCounter counter;
        for (int block = 0; block < 20; ++block)
        {
            // Knob moves and gain changes included: weight glides must not allocate.
            p.depth = (float) (block % 5) - 2.0f;
            p.inputGainDb = (float) (block % 3);
            p.depthEqSwitch = block % 4 == 0 ? 0.0f : 1.0f;
            engine.process (b, p);
        }
        EXPECT_EQ (counter.count(), 0u) << rate;
    }
}
