#include "engine/simd/kernel_dispatch.h"
#include "engine/convolution/convolution_head.h"
#include "engine/metering.h"
#include "engine/rate/half_band_fir.h"
#include "engine/simd/interleave.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace
{
using kernel_dispatch::Copy;

// Runs body with the given copy of the loops, then restores the one chosen at load.
template <typename Body>
void withCopy (Copy copy, Body&& body)
{
    // If the copy is refused, the assertion leaves this function but not its caller: body does not
    // run and whatever it should have filled stays empty. The callers' comparisons then fail on
    // the size.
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
    // At 48000 Hz this is 24000 samples, or 50 blocks of 480. At 44100 Hz it is 22050, or 45 full
    // blocks and a last one of 450, which is why n is cut to what remains.
    const int length = (int) (0.5 * rate);
    juce::AudioBuffer<float> audio (2, length);
    test_support::fillProgramme (audio, rate, 0);

    std::vector<float> out;
    for (int start = 0, k = 0; start < length; start += block, ++k)
    {
        const int n = std::min (block, length - start);
        // Settings follow the block index k, so each run sees the same sequence: depth rises by
        // 0.37 a block, the equaliser setting cycles through 1 to 4, and the gain switches between
        // 0 and 6 dB every ten blocks. Bypass is on for blocks 41 to 44, and even the shortest
        // run, 46 blocks at 44100 Hz, still has block 45 to come back from it.
        p.depth = -15.0f + 0.37f * (float) k;
        p.depthEq = 1.0f + (float) (k % 4);
        p.inputGainDb = (k / 10) % 2 == 0 ? 0.0f : 6.0f;
        p.bypass = k > 40 && k < 45 ? 1.0f : 0.0f;
        // The view refers to audio's own memory, so the engine works in place and audio holds the
        // full output once the loop ends.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, n);
        engine.process (view, p);
        for (int i = 0; i < engine.getMeterLevels().size(); ++i)
            out.push_back (engine.getMeterLevels()[i]);
    }

    // The meter readings of all blocks come first in the result, then the whole of channel 0, then
    // channel 1.
    for (int c = 0; c < 2; ++c)
        out.insert (out.end(), audio.getReadPointer (c), audio.getReadPointer (c) + length);
    return out;
}

size_t differingValues (const std::vector<float>& a, const std::vector<float>& b)
{
    // Bytes are compared because == would call two identical NaNs different and take 0.0 and -0.0
    // for equal. The loop indexes b by a's length, so callers assert equal sizes first.
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += std::memcmp (&a[i], &b[i], sizeof (float)) != 0 ? 1u : 0u;
    return differing;
}

// What the processor offers and the operating system saves the registers of, read from
// CPUID and XGETBV directly rather than through the compiler's helpers the library uses.
struct ProcessorFeatures
{
    bool avx2 = false;
    bool avx512 = false; // F, VL, DQ and BW, the sets the cell's copy is built for
};

ProcessorFeatures readProcessorFeatures()
{
    ProcessorFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const auto bit = [] (unsigned word, int n) { return ((word >> n) & 1u) != 0; };
    // Leaf 1: AVX, and XGETBV usable (OSXSAVE).
    if (__get_cpuid (1, &eax, &ebx, &ecx, &edx) == 0 || ! bit (ecx, 27) || ! bit (ecx, 28))
        return features;
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__ volatile("xgetbv"
                     : "=a"(xcr0), "=d"(xcr0High)
                     : "c"(0));
    const bool wideRegistersSaved = (xcr0 & 0x06u) == 0x06u; // SSE and AVX state
    const bool zmmRegistersSaved = (xcr0 & 0xe6u) == 0xe6u;  // and opmask, ZMM 0-15 upper halves, ZMM 16-31
    if (__get_cpuid_count (7, 0, &eax, &ebx, &ecx, &edx) == 0)
        return features;
    features.avx2 = wideRegistersSaved && bit (ebx, 5);
    features.avx512 = features.avx2 && zmmRegistersSaved && bit (ebx, 16) && bit (ebx, 17) && bit (ebx, 30) && bit (ebx, 31);
#endif
    return features;
}

// The copies this processor runs besides the baseline.
std::vector<Copy> widerCopies()
{
    std::vector<Copy> copies;
    // The comparison relies on the enumerators rising from baseline through avx2 to avx512. Where
    // the baseline is the best copy, the list is empty.
    for (Copy c : { Copy::avx2, Copy::avx512 })
        if (c <= kernel_dispatch::bestCopy())
            copies.push_back (c);
    return copies;
}
} // namespace

// The copy the library chooses at load: the best the processor runs, unless the
// environment caps it.
TEST (KernelDispatch, ChoosesTheBestCopyThatRunsUnlessCapped)
{
    struct Case
    {
        const char* environment;
        Copy best;
        Copy expected;
    };
    // The environment can lower the choice but not raise it: "avx2" with a best of avx512 gives
    // avx2, while "avx512" with a best of avx2 stays at avx2.
    const Case cases[] = {
        { nullptr, Copy::avx512, Copy::avx512 },
        { nullptr, Copy::avx2, Copy::avx2 },
        { nullptr, Copy::baseline, Copy::baseline },
        { "baseline", Copy::avx512, Copy::baseline },
        { "baseline", Copy::avx2, Copy::baseline },
        { "avx2", Copy::avx512, Copy::avx2 },
        { "avx2", Copy::avx2, Copy::avx2 },
        { "avx2", Copy::baseline, Copy::baseline },
        { "", Copy::avx512, Copy::avx512 },
        { "avx512", Copy::avx2, Copy::avx2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kernel_dispatch::choose (c.environment, c.best), c.expected)
            << (c.environment != nullptr ? c.environment : "(unset)") << ", best " << (int) c.best;
}

// What the library chose when it loaded, on this machine with this environment: the
// widest copy built that the processor runs and BRUMMEL_KERNELS allows, the processor
// read from CPUID here (on Windows, where the processor has AVX2, that copy; the log
// names it).
TEST (KernelDispatch, TheCopyChosenAtLoadIsTheOneForThisProcessor)
{
    const auto processor = readProcessorFeatures();
    EXPECT_EQ (kernel_dispatch::processorHasAvx2(), processor.avx2 && BRUMMEL_HAS_AVX2_COPY);
    EXPECT_EQ (kernel_dispatch::processorHasAvx512(), processor.avx512 && BRUMMEL_HAS_AVX512_COPY);

    const Copy runs = processor.avx512 && BRUMMEL_HAS_AVX512_COPY ? Copy::avx512
                      : processor.avx2 && BRUMMEL_HAS_AVX2_COPY   ? Copy::avx2
                                                                  : Copy::baseline;
    const char* environment = std::getenv ("BRUMMEL_KERNELS");
    const std::string cap = environment != nullptr ? environment : "";
    const Copy allowed = cap == "baseline" ? Copy::baseline : cap == "avx2" ? Copy::avx2
                                                                            : Copy::avx512;

    const char* names[] = { "baseline", "avx2", "avx512" };
    std::cout << "kernels: " << names[(int) kernel_dispatch::activeCopy()] << "\n";
    EXPECT_EQ (kernel_dispatch::activeCopy(), std::min (runs, allowed))
        << "AVX2 " << processor.avx2 << ", AVX-512 " << processor.avx512 << ", BRUMMEL_KERNELS=" << cap;
}

TEST (KernelDispatch, TheBaselineCanAlwaysBeForcedAndWiderCopiesOnlyWhereTheyRun)
{
    const Copy before = kernel_dispatch::activeCopy();
    EXPECT_TRUE (kernel_dispatch::use (Copy::baseline));
    EXPECT_FALSE (kernel_dispatch::avx2Active());
    EXPECT_FALSE (kernel_dispatch::avx512Active());
    // use reports whether it switched. On a processor without AVX2 it must return false and leave
    // the forced baseline active, which the next check confirms.
    EXPECT_EQ (kernel_dispatch::use (Copy::avx2), kernel_dispatch::processorHasAvx2());
    EXPECT_EQ (kernel_dispatch::avx2Active(), kernel_dispatch::processorHasAvx2());
    EXPECT_FALSE (kernel_dispatch::avx512Active());
    EXPECT_EQ (kernel_dispatch::use (Copy::avx512), kernel_dispatch::processorHasAvx512());
    EXPECT_EQ (kernel_dispatch::avx512Active(), kernel_dispatch::processorHasAvx512());
    if (kernel_dispatch::avx512Active())
    {
        EXPECT_TRUE (kernel_dispatch::avx2Active()) << "loops without an AVX-512 copy run their AVX2 one";
    }
    // The checks above are EXPECTs, so a failure still reaches this line and later tests run with
    // the copy chosen at load.
    kernel_dispatch::use (before);
}

// Each loop alone, over lengths that exercise every vector width and tail.
TEST (KernelDispatch, EveryCopyOfEachLoopGivesBitIdenticalResults)
{
    if (! kernel_dispatch::processorHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";

    std::mt19937 rng (11);
    std::normal_distribution<float> d (0.0f, 1.0f);
    std::vector<float> a (4096), b (4096), e (4096);
    for (auto* v : { &a, &b, &e })
        for (auto& x : *v)
            x = d (rng);

    struct alignas (32) Splatted
    {
        float lanes[8];
    };
    std::vector<Splatted> splatted (convolution_head::length);
    for (size_t m = 0; m < splatted.size(); ++m)
        std::fill_n (splatted[m].lanes, 8, a[m]);

    auto results = [&] (Copy copy) {
        std::vector<float> r;
        withCopy (copy, [&] {
            for (int n : { 1, 7, 8, 15, 16, 31, 32, 33, 48, 100, 128, 1115 })
            {
                std::vector<float> out ((size_t) n);
                half_band_fir::convolve (a.data(), 128, e.data() + 200, out.data(), n);
                r.insert (r.end(), out.begin(), out.end());
                convolution_head::convolve (splatted.data()->lanes, e.data() + 200, out.data(), n);
                r.insert (r.end(), out.begin(), out.end());
                r.push_back (TruePeakMeter::peakOf (b.data() + 5, n));
                std::vector<float> pairs ((size_t) (2 * n)), even ((size_t) n), odd ((size_t) n);
                simd::interleave (a.data(), b.data(), pairs.data(), n);
                simd::deinterleave (pairs.data(), even.data(), odd.data(), n);
                r.insert (r.end(), pairs.begin(), pairs.end());
                r.insert (r.end(), even.begin(), even.end());
                r.insert (r.end(), odd.begin(), odd.end());
            }
        });
        return r;
    };

    const auto baseline = results (Copy::baseline);
    for (Copy copy : widerCopies())
        EXPECT_EQ (results (copy), baseline) << (int) copy;
}

// The cell alone, on weights large enough to saturate its gates and on inputs the engine
// never feeds it (huge, infinite, NaN, denormal), fixed and gliding, in stereo and mono.
TEST (KernelDispatch, EveryCopyOfTheCellGivesBitIdenticalOutput)
{
    if (! kernel_dispatch::processorHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";

    std::mt19937 rng (5);
    // The generator is captured by reference, so successive matrices continue one random sequence
    // and differ from each other.
    auto matrix = [&rng] (int rows, float scale) {
        std::normal_distribution<float> d (0.0f, scale);
        Eigen::MatrixXf m (rows, RecurrentCell::gateRows);
        for (Eigen::Index i = 0; i < m.size(); ++i)
            m.data()[i] = d (rng);
        return m;
    };
    const Eigen::MatrixXf ih0 = matrix (2, 0.5f), hh0 = matrix (12, 0.4f), ih1 = matrix (2, 3.0f), hh1 = matrix (12, 2.0f);
    std::vector<float> wout (24);
    for (auto& w : wout)
        w = std::normal_distribution<float> (0.0f, 0.5f) (rng);

    const int length = 1500;
    // Both channels lie in one array, the second starting at index length.
    std::vector<float> input ((size_t) (2 * length));
    std::normal_distribution<float> signal (0.0f, 0.7f);
    for (auto& v : input)
        v = signal (rng);
    const float specials[] = { 1e30f, -1e30f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), 1e-41f, 0.0f, -0.0f };
    // The special values land at 97, 228, 359 and so on up to 1014, all within the first channel,
    // so the mono run meets them too.
    for (size_t k = 0; k < std::size (specials); ++k)
        input[(size_t) (97 + 131 * k)] = specials[k];

    // Each run starts from a new cell and its own copy of the input, which process overwrites, so
    // no state passes from one copy of the loops to the next.
    auto run = [&] (int channelCount) {
        RecurrentCell cell;
        cell.setOutputWeights (wout.data());
        cell.prepareCell (channelCount, length);
        cell.setWeights (ih0, hh0);
        auto x = input;
        std::vector<float> out;
        for (int position = 0, k = 0; position < length; ++k)
        {
            // The block sizes below start blocks at 0, 1, 39, 114, 226, 262, 335 and 445, so just
            // one block begins in this window. There k is 6, which is even, and the glide goes to
            // the large weights. The infinity at 359 falls inside that same block.
            if (position >= 300 && position < 400)
                cell.glideTo (k % 2 == 0 ? ih1 : ih0, k % 2 == 0 ? hh1 : hh0, 700);
            // Sizes vary between 1 and 113 (1, 38, 75, 112, 36, ...), so vector loops and tails
            // are met at changing lengths; the last block is cut to what remains.
            const int n = std::min (1 + (k * 37) % 113, length - position);
            float* channels[] = { x.data() + position, x.data() + length + position };
            cell.process (channels, n);
            position += n;
            // The hidden state after each block is recorded as well, so a difference inside the
            // cell shows even if the output does not reveal it.
            for (int u = 0; u < RecurrentCell::units; ++u)
                out.push_back (cell.hiddenState (u));
        }
        out.insert (out.end(), x.begin(), x.end());
        return out;
    };

    for (int channelCount : { 1, 2 })
    {
        std::vector<float> baseline;
        withCopy (Copy::baseline, [&] { baseline = run (channelCount); });

        for (Copy copy : widerCopies())
        {
            std::vector<float> wider;
            withCopy (copy, [&] { wider = run (channelCount); });
            ASSERT_EQ (baseline.size(), wider.size());
            EXPECT_EQ (differingValues (baseline, wider), 0u) << channelCount << " channels, copy " << (int) copy;
        }
    }
}

// The whole engine at each model's rates, with glides, ramps and the meters: what the
// README promises, bit for bit.
TEST (KernelDispatch, EveryCopyOfTheEngineGivesBitIdenticalOutput)
{
    if (! kernel_dispatch::processorHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        std::vector<float> baseline;
        // The engine is built and prepared inside the body, so its preparation runs with the
        // chosen copy as well as its processing.
        withCopy (Copy::baseline, [&] { baseline = engineRun (rate, 480); });

        for (Copy copy : widerCopies())
        {
            std::vector<float> wider;
            withCopy (copy, [&] { wider = engineRun (rate, 480); });
            ASSERT_EQ (baseline.size(), wider.size());
            EXPECT_EQ (differingValues (baseline, wider), 0u) << rate << " Hz, copy " << (int) copy;
        }
    }
}
