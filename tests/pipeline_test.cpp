/*
 * Drives the whole engine through prepare and process, and the gain ramp on its own, reading
 * internal state through a probe. Most of the engine's state is settled in prepare: the model, the
 * conversion ratio, the weights and the starting gains. process then moves gains and weights
 * towards the parameters passed with each block. The pipeline tests share one engine, so each
 * prepares it before reading anything, and what is left from an earlier test must not matter.
 */
#include "engine/gain_stage.h"
#include "depth_engine_probe.h"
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

// offset is the position in the signal at which the buffer starts; passing the running total makes
// successive blocks one continuous programme.
juce::AudioBuffer<float> programme (int channels, int n, double rate, int offset = 0)
{
    juce::AudioBuffer<float> b (channels, n);
    test_support::fillProgramme (b, rate, offset);
    return b;
}
} // namespace

TEST (Pipeline, InternalRateAndConversionRatioFollowTheHostRate)
{
    struct Case
    {
        double rate;
        bool highRate;
        int up, down; // internal / host, reduced
    };
    // 96000 / 44100 reduces by 300 to 320 / 147. 48000 and 48001 Hz sit on either side of the
    // switch to the high-rate model, and at 384000 Hz the way in goes down, 1 / 2.
    const Case cases[] = { { 8000.0, false, 12, 1 }, { 22050.0, false, 640, 147 }, { 44100.0, false, 320, 147 }, { 48000.0, false, 2, 1 }, { 48001.0, true, 192000, 48001 }, { 88200.0, true, 320, 147 }, { 96000.0, true, 2, 1 }, { 176400.0, true, 160, 147 }, { 192000.0, true, 1, 1 }, { 384000.0, true, 1, 2 } };

    auto& engine = sharedEngine();

    const DepthEngineProbe probe { engine };
    for (const auto& c : cases)
    {
        engine.prepare (c.rate, 512, 2, 2, {});
        ASSERT_TRUE (probe.isPrepared()) << c.rate;
        EXPECT_EQ (probe.usesHighRateModel(), c.highRate) << c.rate;
        EXPECT_EQ (probe.internalRate(), c.highRate ? 192000.0 : 96000.0) << c.rate;

        // The internal rate is exact: no ratio is rounded, except where its terms would
        // not fit the filter tables (48001 Hz), and then by less than a twentieth of a cent.
        const auto ratio = probe.rateConversion().ratio();
        if (c.up <= 4096 && c.down <= 4096)
        {
            EXPECT_EQ (ratio.up, c.up) << c.rate;
            EXPECT_EQ (ratio.down, c.down) << c.rate;
        }
        else
        {
            EXPECT_NEAR (c.rate * ratio.up / ratio.down / probe.internalRate(), 1.0, 3.0e-5) << c.rate;
        }
    }
}

TEST (Pipeline, BlockSizeChangesNeverRePrepare)
{
    auto& engine = sharedEngine();
    const DepthEngineProbe probe { engine };
    const EngineParameters p;

    engine.prepare (48000.0, 512, 2, 2, p);
    // The count is taken after this test's own prepare, since the shared engine may have been
    // prepared by other tests before.
    const int prepared = probe.preparationCount();
    int offset = 0;
    // 0 is an empty block and 3000 is far above the prepared 512; both must pass without a new
    // preparation and without raising the maximum block size.
    for (int n : { 512, 256, 1, 480, 0, 512, 3000, 7 })
    {
        auto b = programme (2, n, 48000.0, offset);
        offset += n;
        engine.process (b, p);
        ASSERT_TRUE (test_support::allFinite (b)) << n;
    }
    EXPECT_EQ (probe.preparationCount(), prepared);
    EXPECT_EQ (probe.maxBlockSize(), 512);
}

TEST (GainStage, RampsAtAFixedPaceAcrossBlocksThenHolds)
{
    EXPECT_FLOAT_EQ (linearGainFor (-20.0f), 0.1f);
    EXPECT_FLOAT_EQ (linearGainFor (20.0f), 10.0f);
    const float g = linearGainFor (6.0f);
    EXPECT_NEAR (g, 1.9953f, 1e-4f);

    // A 100-sample ramp met in blocks of 64: sample k gets 1 + (k + 1) (g − 1) / 100,
    // accumulated in float, the last exactly g, and g holds after it.
    LinearRamp gain;
    gain.reset (1.0f);
    gain.setTarget (g, 100);
    float expected = 1.0f;
    const float step = (g - 1.0f) / 100.0f;

    for (int pass = 0; pass < 3; ++pass)
    {
        // Filled with ones, the block comes back holding the gain of each sample.
        juce::AudioBuffer<float> block (2, 64);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 1.0f, 64);
        applyGainStage (block.getArrayOfWritePointers(), 2, 64, gain);

        for (int k = 0; k < 64; ++k)
        {
            const int sample = pass * 64 + k;
            // The ramp ends inside the second block, at k = 35 (64 + 35 = 99), and the third block
            // holds g throughout. expected is summed step by step because a closed formula would
            // round differently and the comparison is exact.
            expected = sample < 99 ? expected + step : g;
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (block.getSample (c, k), expected) << "sample " << sample;
        }
    }

    // A new target mid-way starts a fresh line from where the gain has got to.
    gain.setTarget (1.0f, 10);
    // One step of ten takes the gain from about 1.995 to 1.896. The next target, 0 in 4 steps,
    // starts there, so its first step leaves three quarters, about 1.422, and its fourth lands on
    // exactly 0.
    gain.next();
    gain.setTarget (0.0f, 4);
    const float from = gain.value();
    EXPECT_FLOAT_EQ (gain.next(), from * 0.75f);
    gain.next();
    gain.next();
    EXPECT_EQ (gain.next(), 0.0f);

    // A gain of 0 clears the block.
    juce::AudioBuffer<float> block (1, 16);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, 16);
    applyGainStage (block.getArrayOfWritePointers(), 1, 16, gain);
    EXPECT_EQ (block.getMagnitude (0, 16), 0.0f);
}

TEST (Pipeline, PreparationStartsFromTheCurrentGainsWithoutARamp)
{
    auto& engine = sharedEngine();
    const DepthEngineProbe probe { engine };
    EngineParameters p;
    p.inputGainDb = -20.0f;
    p.outputGainDb = 6.0f;
    engine.prepare (48000.0, 64, 2, 2, p);
    // Exact equality: even one ramp step away from a previous gain would show here.
    EXPECT_EQ (probe.inputGain(), linearGainFor (-20.0f));
    EXPECT_EQ (probe.outputGain(), linearGainFor (6.0f));

    p.inputGainDb = 0.0f;
    auto b = programme (2, 64, 48000.0);
    engine.process (b, p);
    // Under way after one short block: the ramp keeps its own pace, not the block's.
    EXPECT_GT (probe.inputGain(), linearGainFor (-20.0f));
    EXPECT_LT (probe.inputGain(), 1.0f);
    // b is processed again and again in place, as its content does not matter here. With the first
    // block that is 11 · 64 = 704 samples, about 15 ms, by which time the ramp must have landed on
    // exactly 1.
    for (int i = 0; i < 10; ++i)
        engine.process (b, p);
    EXPECT_EQ (probe.inputGain(), 1.0f);
}

TEST (Pipeline, KnobChangesGlideOnceAndEqSwitchOffPinsTheEqAmount)
{
    auto& engine = sharedEngine();
    const DepthEngineProbe probe { engine };
    EngineParameters p;
    p.depthEqSwitch = 0.0f;
    engine.prepare (48000.0, 128, 2, 2, p);

    // p is captured by reference, so each run uses the knobs as they stand at the call.
    auto run = [&] {
        auto b = programme (2, 128, 48000.0);
        engine.process (b, p);
        return probe.lastBlockWasTransition();
    };

    // prepare has already computed the weights for these same knobs, so the first block has
    // nothing to glide to.
    EXPECT_FALSE (run());
    p.depthEq = 3.7f; // switched off: no effect
    EXPECT_FALSE (run());
    EXPECT_EQ (probe.activeVariant().network.eqAmount, 0.0f);

    p.depth = 15.0f;
    // The block that meets the change is the transition; the next one, with the knobs unchanged,
    // is not.
    EXPECT_TRUE (run());
    EXPECT_EQ (probe.activeVariant().network.depthAmount, 1.0f);
    EXPECT_FALSE (run());

    // Two knobs change before one block and are taken up together: the EQ amount goes from 0
    // straight to 0.8.
    p.depthEqSwitch = 1.0f;
    p.depthEq = 4.0f;
    EXPECT_TRUE (run());
    EXPECT_EQ (probe.activeVariant().network.eqAmount, 0.8f);
}

TEST (Pipeline, PreparationAtANewRateComputesThatVariantsWeights)
{
    auto& engine = sharedEngine();
    const DepthEngineProbe probe { engine };
    EngineParameters p;
    p.depth = -6.0f;
    p.depthEq = 2.0f;
    // The knobs are the same in both preparations and the model alone changes. Skipping the
    // computation because no knob moved would leave the high-rate variant with weights from some
    // earlier setting.
    engine.prepare (44100.0, 512, 2, 2, p);
    engine.prepare (96000.0, 512, 2, 2, p);
    EXPECT_TRUE (probe.usesHighRateModel());
    EXPECT_EQ (probe.activeVariant().network.depthAmount, depthAmountFor (p));
    EXPECT_EQ (probe.activeVariant().network.eqAmount, eqAmountFor (p));

    ModelVariant reference;
    model_document::loadVariant (reference, test_support::document (true));
    reference.network.computeWeights (eqAmountFor (p), depthAmountFor (p));
    EXPECT_EQ (probe.activeVariant().network.Whh, reference.network.Whh);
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
        // The first six blocks, 64 ms, are left out of the output sum while the input sum keeps
        // all 40, which makes the bound slightly stricter. The sums are of RMS levels, so 0.01 is
        // about -40 dB.
        if (block > 5)
            outEnergy += test_support::rms (b, 0);
    }
    EXPECT_GT (outEnergy, 0.01 * inEnergy);
    EXPECT_GT (engine.getMeterLevels()[0], -20.0f);
    EXPECT_GT (engine.getMeterLevels()[2], -60.0f);
}
