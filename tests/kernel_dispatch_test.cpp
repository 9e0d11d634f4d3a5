#include "engine/kernel_dispatch.h"
#include "engine/simd_kernels.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>

namespace
{
using kernel_dispatch::Copy;

// Runs body with the given copy of the loops, then restores the one chosen at load.
template <typename Body>
void withCopy (Copy copy, Body&& body)
{
    const Copy before = kernel_dispatch::activeCopy();
    ASSERT_TRUE (kernel_dispatch::use (copy));
    body();
    kernel_dispatch::use (before);
}

// The engine's output and meters over half a second of programme, with a Depth sweep
// (a glide every block), gain ramps and a bypass fade, at one host rate.
std::vector<float> engineRun (double rate, int block)
{
    DepthEngine engine;
    EngineParameters p;
    engine.prepare (rate, block, 2, 2, p);
    const int length = (int) (0.5 * rate);
    juce::AudioBuffer<float> audio (2, length);
    test_support::fillProgramme (audio, rate, 0);

    std::vector<float> out;
    for (int start = 0, k = 0; start < length; start += block, ++k)
    {
        const int n = std::min (block, length - start);
        p.depth = -15.0f + 0.37f * (float) k;
        p.depthEq = 1.0f + (float) (k % 4);
        p.inputGainDb = (k / 10) % 2 == 0 ? 0.0f : 6.0f;
        p.bypass = k > 40 && k < 45 ? 1.0f : 0.0f;
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, n);
        engine.process (view, p);
        for (int i = 0; i < engine.getMeterLevels().size(); ++i)
            out.push_back (engine.getMeterLevels()[i]);
    }

    for (int c = 0; c < 2; ++c)
        out.insert (out.end(), audio.getReadPointer (c), audio.getReadPointer (c) + length);
    return out;
}
} // namespace

// The copy the library chooses at load: AVX2 where the processor has it, unless the
// environment asks for the baseline.
TEST (KernelDispatch, ChoosesAvx2OnlyWhereItRunsAndNotAskedForTheBaseline)
{
    struct Case
    {
        const char* environment;
        bool hasAvx2;
        Copy expected;
    };
    const Case cases[] = {
        { nullptr, true, Copy::avx2 },
        { nullptr, false, Copy::baseline },
        { "baseline", true, Copy::baseline },
        { "baseline", false, Copy::baseline },
        { "avx2", false, Copy::baseline },
        { "", true, Copy::avx2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kernel_dispatch::choose (c.environment, c.hasAvx2), c.expected)
            << (c.environment != nullptr ? c.environment : "(unset)") << ", AVX2 " << c.hasAvx2;
}

// What the library chose when it loaded, on this machine with this environment: on
// Windows, where the processor has AVX2, that copy (the log names it).
TEST (KernelDispatch, TheCopyChosenAtLoadIsTheOneForThisProcessor)
{
    const Copy expected = kernel_dispatch::choose (std::getenv ("BRUMMEL_KERNELS"), kernel_dispatch::processorHasAvx2());
    std::cout << "kernels: " << (kernel_dispatch::avx2Active() ? "avx2" : "baseline") << "\n";
    EXPECT_EQ (kernel_dispatch::activeCopy(), expected);
}

TEST (KernelDispatch, TheBaselineCanAlwaysBeForcedAndAvx2OnlyWhereItRuns)
{
    const Copy before = kernel_dispatch::activeCopy();
    EXPECT_TRUE (kernel_dispatch::use (Copy::baseline));
    EXPECT_FALSE (kernel_dispatch::avx2Active());
    EXPECT_EQ (kernel_dispatch::use (Copy::avx2), kernel_dispatch::processorHasAvx2());
    EXPECT_EQ (kernel_dispatch::avx2Active(), kernel_dispatch::processorHasAvx2());
    kernel_dispatch::use (before);
}

// Each loop alone, over lengths that exercise every vector width and tail.
TEST (KernelDispatch, BothCopiesOfEachLoopGiveBitIdenticalResults)
{
    if (! kernel_dispatch::processorHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";

    std::mt19937 rng (11);
    std::normal_distribution<float> d (0.0f, 1.0f);
    std::vector<float> a (4096), b (4096), c (4096), e (4096);
    for (auto* v : { &a, &b, &c, &e })
        for (auto& x : *v)
            x = d (rng);

    auto results = [&] (Copy copy) {
        std::vector<float> r;
        withCopy (copy, [&] {
            for (int n : { 1, 7, 8, 15, 16, 31, 32, 33, 100, 1115 })
            {
                std::vector<float> out ((size_t) n), re (b.begin(), b.begin() + n), im (c.begin(), c.begin() + n);
                simd::directConvolution (a.data(), 128, e.data() + 200, out.data(), n);
                r.insert (r.end(), out.begin(), out.end());
                simd::complexMultiplyAccumulate (re.data(), im.data(), a.data(), b.data(), c.data(), e.data(), n);
                r.insert (r.end(), re.begin(), re.end());
                r.insert (r.end(), im.begin(), im.end());
                r.push_back (simd::maxAbs (a.data() + 3, n));
                const int m = (n + simd::dotProductStep - 1) / simd::dotProductStep * simd::dotProductStep;
                r.push_back (simd::dotProduct (a.data(), b.data(), m));
                float x = 0.0f, y = 0.0f;
                simd::dotProduct2 (a.data(), b.data(), c.data(), m, x, y);
                r.push_back (x);
                r.push_back (y);
            }
        });
        return r;
    };

    EXPECT_EQ (results (Copy::baseline), results (Copy::avx2));
}

// The whole engine at each model's rates, with glides, ramps and the meters: what the
// README promises, bit for bit.
TEST (KernelDispatch, BothCopiesOfTheEngineGiveBitIdenticalOutput)
{
    if (! kernel_dispatch::processorHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        std::vector<float> baseline, avx2;
        withCopy (Copy::baseline, [&] { baseline = engineRun (rate, 480); });
        withCopy (Copy::avx2, [&] { avx2 = engineRun (rate, 480); });
        ASSERT_EQ (baseline.size(), avx2.size());

        size_t differing = 0;
        for (size_t i = 0; i < baseline.size(); ++i)
            differing += std::memcmp (&baseline[i], &avx2[i], sizeof (float)) != 0 ? 1u : 0u;
        EXPECT_EQ (differing, 0u) << rate << " Hz";
    }
}
