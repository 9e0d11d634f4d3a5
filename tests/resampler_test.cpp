#include "engine/lagrange_resampler.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <random>

// The resampler must give the framework's Lagrange interpolator's values to the bit,
// block after block, for the ratios the engine uses.
TEST (LagrangeResampler, MatchesTheFrameworksInterpolatorBitForBit)
{
    struct Case
    {
        int hostBlock;
        int internalBlock;
    };
    const Case cases[] = { { 512, 1115 }, { 512, 1024 }, { 512, 256 }, { 1, 3 }, { 7, 16 }, { 8192, 17833 }, { 33, 72 } };

    std::mt19937 rng (9);
    std::normal_distribution<float> noise (0.0f, 0.5f);

    for (const auto& c : cases)
    {
        juce::LagrangeInterpolator referenceUp, referenceDown;
        LagrangeResampler up, down;
        up.prepare (c.hostBlock, c.internalBlock);
        down.prepare (c.internalBlock, c.hostBlock);

        std::vector<float> host ((size_t) c.hostBlock), internalOurs ((size_t) c.internalBlock),
            internalTheirs ((size_t) c.internalBlock), backOurs ((size_t) c.hostBlock), backTheirs ((size_t) c.hostBlock);
        const double upRatio = (double) c.hostBlock / c.internalBlock;
        const double downRatio = (double) c.internalBlock / c.hostBlock;

        for (int block = 0; block < 12; ++block)
        {
            for (auto& s : host)
                s = noise (rng);

            const int usedOurs = up.process (upRatio, host.data(), internalOurs.data(), c.internalBlock, c.hostBlock);
            const int usedTheirs = referenceUp.process (upRatio, host.data(), internalTheirs.data(), c.internalBlock, c.hostBlock, 0);
            ASSERT_EQ (internalOurs, internalTheirs) << c.hostBlock << " -> " << c.internalBlock << ", block " << block;
            ASSERT_EQ (usedOurs, usedTheirs);

            down.process (downRatio, internalOurs.data(), backOurs.data(), c.hostBlock, c.internalBlock);
            referenceDown.process (downRatio, internalTheirs.data(), backTheirs.data(), c.hostBlock, c.internalBlock, 0);
            ASSERT_EQ (backOurs, backTheirs) << c.internalBlock << " -> " << c.hostBlock << ", block " << block;
        }

        up.reset();
        referenceUp.reset();
        up.process (upRatio, host.data(), internalOurs.data(), c.internalBlock, c.hostBlock);
        referenceUp.process (upRatio, host.data(), internalTheirs.data(), c.internalBlock, c.hostBlock, 0);
        EXPECT_EQ (internalOurs, internalTheirs);
    }
}
