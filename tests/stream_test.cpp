// The engine as hosts drive it: blocks of every size and changing, parameter changes at
// the sample where a block starts, bypass switched on and off, the latency it reports.
#include "allocation_counter.h"
#include "depth_engine_probe.h"
#include "plugin/processor.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>
#include <map>
#include <random>

namespace
{
// Built at the first call and then kept for the tests that share it. It still carries the state of
// the previous user, so a test must call prepare before it processes.
DepthEngine& sharedEngine()
{
    static DepthEngine engine;
    return engine;
}

// Parameter changes keyed by the sample where they take effect.
using Automation = std::map<int, EngineParameters>;

// The settings add up, since p is carried from one entry to the next. For 7200 samples the changes
// fall at 1440, 2880, 4320 and 5760; bypass is on only in the fourth fifth, and its release
// coincides with a jump in depth. Lengths below 5 would put the first change on sample 0, over the
// starting entry.
Automation automationFor (int length)
{
    Automation a;
    EngineParameters p;
    a[0] = p;
    p.depth = 10.0f;
    p.inputGainDb = 3.0f;
    a[length / 5] = p;
    p.depthEq = 3.5f;
    p.outputGainDb = -4.0f;
    a[2 * length / 5] = p;
    p.bypass = 1.0f;
    a[3 * length / 5] = p;
    p.bypass = 0.0f;
    p.depthEqSwitch = 0.0f;
    p.depth = -12.0f;
    a[4 * length / 5] = p;
    return a;
}

// Cuts [0, length) into blocks of the given sizes (cycled; 0 makes an empty block),
// also cutting wherever a parameter changes, as a host with sample-accurate automation does.
std::vector<int> cutStream (int length, const std::vector<int>& sizes, const Automation& automation)
{
    // The sizes must not be empty and need at least one positive entry, or the loop below would
    // divide by zero or never advance.
    std::vector<int> blocks;
    int position = 0;

    for (size_t k = 0; position < length; ++k)
    {
        int n = std::min (sizes[k % sizes.size()], length - position);
        // upper_bound finds the next change strictly after position, so a change at position
        // itself does not produce an empty block. With 7200 samples and size 512, the block at
        // 1024 is cut to 416 and the next starts exactly at 1440.
        const auto next = automation.upper_bound (position);
        if (next != automation.end())
            n = std::min (n, next->first - position);
        blocks.push_back (n);
        position += n;
    }

    return blocks;
}

juce::AudioBuffer<float> render (DepthEngine& engine, double rate, const juce::AudioBuffer<float>& input,
                                 const std::vector<int>& blocks, const Automation& automation, int maxBlock)
{
    // Works on a copy, because the engine processes in place and callers still need the untouched
    // input for comparison or further renders.
    auto output = input;
    // Preparing here gives each render the same starting point on the shared engine. The
    // automation must have an entry at 0, which at() insists on and the lookup below relies on.
    engine.prepare (rate, maxBlock, output.getNumChannels(), output.getNumChannels(), automation.at (0));
    int position = 0;

    for (int n : blocks)
    {
        // The entry at or before position is the one in force. Each block has a single set of
        // parameters, so blocks must not run across a change; cutStream sees to that.
        const auto& parameters = std::prev (automation.upper_bound (position))->second;
        // Refers to the output's own samples from position on, so process writes straight into the
        // result without a copy back.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), position, n);
        engine.process (view, parameters);
        position += n;
    }

    return output;
}

// The energy of the output less the input delayed by the latency, against the input's,
// from 20 Hz to 20 kHz, over the last 16384 samples of channel 0.
double bandNullDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency, double rate)
{
    // 16384 samples, and the input is read a further latency samples earlier. The buffers must be
    // at least size + latency long, or the index would go negative.
    constexpr int order = 14, size = 1 << order;
    juce::dsp::FFT fft (order);
    // Twice the transform size, because the JUCE transform uses the second half as working space
    // and then leaves the magnitudes in the first.
    std::vector<float> x ((size_t) 2 * size, 0.0f), e ((size_t) 2 * size, 0.0f);
    const int end = output.getNumSamples();

    for (int i = 0; i < size; ++i)
    {
        const float window = 0.5f - 0.5f * (float) std::cos (2.0 * M_PI * i / size);
        // Output sample n belongs to input sample n - latency. A latency wrong by a single sample
        // would leave a large difference at high frequencies.
        const float in = input.getSample (0, end - size + i - latency);
        x[(size_t) i] = window * in;
        // The difference is taken before the transform, so phase errors count as well; comparing
        // two magnitude spectra would miss them.
        e[(size_t) i] = window * (output.getSample (0, end - size + i) - in);
    }

    fft.performFrequencyOnlyForwardTransform (x.data());
    fft.performFrequencyOnlyForwardTransform (e.data());
    double signal = 0.0, difference = 0.0;
    for (int k = 1; k < size / 2; ++k)
    {
        const double f = k * rate / size;
        if (f >= 20.0 && f <= 20000.0)
        {
            signal += (double) x[(size_t) k] * x[(size_t) k];
            difference += (double) e[(size_t) k] * e[(size_t) k];
        }
    }
    // A perfect match has no difference energy and gives minus infinity, which still passes an
    // upper limit.
    return 10.0 * std::log10 (difference / signal);
}

struct Partition
{
    const char* name;
    std::vector<int> sizes;
};

std::vector<Partition> partitionTable (int maxBlock)
{
    // The fixed seed makes the random sizes the same from run to run. Both 1 and maxBlock can be
    // drawn.
    std::mt19937 rng (11);
    std::vector<int> random;
    for (int i = 0; i < 200; ++i)
        random.push_back (std::uniform_int_distribution<int> (1, maxBlock) (rng));

    // The first entry repeats the reference cut, so it shows that preparing the engine again
    // really starts it afresh. The oversized block goes beyond the prepared maximum: at 192 kHz
    // all 5000 samples fit before the first change at 5760, and at lower rates the change shortens
    // it but leaves it above 512.
    return { { "constant 512", { 512 } },
             { "all ones", { 1 } },
             { "sevens", { 7 } },
             { "random 1 to the maximum", random },
             { "alternating 512, 480, 256", { 512, 480, 256 } },
             { "empty blocks between", { 300, 0, 0, 211, 0 } },
             { "one oversized block", { 100, 5000, 512 } } };
}
} // namespace

// Compares samples for exact equality, so internal state may depend only on the samples seen so
// far and never on block boundaries. A smoother that advanced once per block, for example, would
// fail here.
TEST (Stream, OutputDoesNotDependOnHowTheHostCutsIt)
{
    auto& engine = sharedEngine();
    const int maxBlock = 512;

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const int length = (int) (0.15 * rate);
        juce::AudioBuffer<float> input (2, length);
        test_support::fillProgramme (input, rate, 0);
        const auto automation = automationFor (length);

        const auto reference = render (engine, rate, input, cutStream (length, { 512 }, automation), automation, maxBlock);
        ASSERT_TRUE (test_support::allFinite (reference));
        // Equal outputs would mean little if the engine were silent, so the second half of the
        // reference must carry a real signal.
        ASSERT_GT (reference.getMagnitude (0, length / 2, length / 2), 0.01f);

        for (const auto& p : partitionTable (maxBlock))
        {
            const auto output = render (engine, rate, input, cutStream (length, p.sizes, automation), automation, maxBlock);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (output.getSample (c, i), reference.getSample (c, i))
                        << rate << " Hz, " << p.name << ", channel " << c << ", sample " << i;
        }
    }
}

TEST (Stream, NothingIsAllocatedWhateverTheBlocks)
{
    auto& engine = sharedEngine();

    for (double rate : { 44100.0, 96000.0 })
    {
        const int length = (int) (0.1 * rate);
        juce::AudioBuffer<float> input (2, length);
        test_support::fillProgramme (input, rate, 0);
        const auto automation = automationFor (length);

        for (const auto& p : partitionTable (512))
        {
            const auto blocks = cutStream (length, p.sizes, automation);
            auto output = input;
            engine.prepare (rate, 512, 2, 2, automation.at (0));

            {
                // The counter must see allocations at all, or the check below proves nothing.
                AllocationCounter probe;
                std::vector<float> allocated (100);
                float* volatile escaped = allocated.data(); // or Clang leaves the allocation out
                (void) escaped;
                ASSERT_GT (probe.count(), 0u);
            }

            AllocationCounter counter;
            int position = 0;
            for (int n : blocks)
            {
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, position, n);
                engine.process (view, std::prev (automation.upper_bound (position))->second);
                position += n;
            }
            EXPECT_EQ (counter.count(), 0u) << rate << " Hz, " << p.name;
        }
    }
}

// A host's transport stop, jump or loop: after reset the engine sounds and meters as a
// fresh instance, bit for bit, though it stopped mid-glide and mid-ramp with its every
// history full; and reset allocates nothing. Each rate takes another conversion route.
TEST (Stream, AfterResetTheStreamIsAFreshInstancesAndNothingIsAllocated)
{
    struct Case
    {
        double rate;
        int block;
        bool bypassAfter;
        bool movedWhileStopped = false; // the new values arrive with the reset, not in a block before it
    };
    const Case cases[] = { { 44100.0, 512, false }, { 48000.0, 480, false }, { 96000.0, 256, false }, { 22050.0, 333, false }, { 48000.0, 512, true }, { 48000.0, 512, false, true } };

    auto& engine = sharedEngine();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.block << (c.bypassAfter ? ", bypass" : "")
                                         << (c.movedWhileStopped ? ", knobs moved while stopped" : ""));
        EngineParameters before, after;
        before.depth = -9.0f;
        before.inputGainDb = 4.0f;
        after.depth = 11.0f;
        after.depthEq = 3.0f;
        after.outputGainDb = -5.0f;
        after.bypass = c.bypassAfter ? 1.0f : 0.0f;

        // Loud programme, then a short block that starts the glide and the ramps.
        const int played = (int) (0.3 * c.rate);
        juce::AudioBuffer<float> old (2, played);
        test_support::fillProgramme (old, c.rate, 0, 0.9f);
        engine.prepare (c.rate, c.block, 2, 2, before);
        for (int done = 0; done < played; done += c.block)
        {
            juce::AudioBuffer<float> view (old.getArrayOfWritePointers(), 2, done, std::min (c.block, played - done));
            engine.process (view, before);
        }
        if (! c.movedWhileStopped)
        {
            juce::AudioBuffer<float> start (2, 60);
            test_support::fillProgramme (start, c.rate, played, 0.9f);
            engine.process (start, after);
        }

        {
            AllocationCounter probe;
            std::vector<float> allocated (100);
            float* volatile escaped = allocated.data(); // or Clang leaves the allocation out
            (void) escaped;
            ASSERT_GT (probe.count(), 0u);
        }
        AllocationCounter counter;
        engine.reset (after);
        EXPECT_EQ (counter.count(), 0u);

        const auto& levels = engine.getMeterLevels();
        for (int i = 0; i < levels.size(); ++i)
            EXPECT_EQ (levels[i], MeterLevels::silence) << "meter " << i;

        // Silence, to hear whatever the old programme left, then programme again; straight
        // into programme where the knobs moved, as a ramp or glide would pass unheard in silence.
        const int length = (int) (0.4 * c.rate), silent = c.movedWhileStopped ? 0 : length / 2;
        juce::AudioBuffer<float> input (2, length);
        input.clear();
        juce::AudioBuffer<float> tail (input.getArrayOfWritePointers(), 2, silent, length - silent);
        test_support::fillProgramme (tail, c.rate, 0);

        auto heard = input, expected = input;
        DepthEngine fresh; // a preparation keeps the meters' levels: only a new engine is fresh
        fresh.prepare (c.rate, c.block, 2, 2, after);
        int blocksMeteredOtherwise = 0;
        for (int done = 0; done < length; done += c.block)
        {
            const int n = std::min (c.block, length - done);
            juce::AudioBuffer<float> h (heard.getArrayOfWritePointers(), 2, done, n);
            juce::AudioBuffer<float> e (expected.getArrayOfWritePointers(), 2, done, n);
            engine.process (h, after);
            fresh.process (e, after);

            for (int i = 0; i < engine.getMeterLevels().size(); ++i)
                if (engine.getMeterLevels()[i] != fresh.getMeterLevels()[i])
                {
                    ++blocksMeteredOtherwise;
                    break;
                }
        }
        EXPECT_EQ (blocksMeteredOtherwise, 0);

        // How long the old programme goes on, for the message.
        int leftOver = 0;
        for (int i = 0; i < silent; ++i)
            if (heard.getSample (0, i) != expected.getSample (0, i) || heard.getSample (1, i) != expected.getSample (1, i))
                leftOver = i + 1;
        EXPECT_EQ (leftOver, 0) << "samples of the old programme in the silence; peak "
                                << heard.getMagnitude (0, silent);

        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                differing += heard.getSample (ch, i) != expected.getSample (ch, i) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "samples unlike a fresh engine's, of " << 2 * length;
    }
}

// At Depth 0 the engine is its input, delayed by exactly the latency it reports.
TEST (Latency, ImpulseAndNoiseComeBackAtTheReportedLatency)
{
    auto& engine = sharedEngine();
    const EngineParameters p;

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        juce::AudioBuffer<float> impulse (2, 8192);
        impulse.clear();
        // Placed well inside the buffer, so the filters' ringing before and after the peak is not
        // cut off at either end.
        impulse.setSample (0, 4000, 0.5f);
        impulse.setSample (1, 4000, 0.5f);
        // The latency depends on the rate, so it can be read only after prepare. render prepares
        // again with the same settings and therefore has the same latency.
        engine.prepare (rate, 512, 2, 2, p);
        const int latency = engine.getLatencySamples();
        const auto out = render (engine, rate, impulse, cutStream (8192, { 512 }, { { 0, p } }), { { 0, p } }, 512);

        const float* y = out.getReadPointer (0);
        // Looks for the largest magnitude, since ringing around the impulse may be negative. The
        // index of the peak less 4000 is the actual delay.
        const auto peak = std::max_element (y, y + 8192, [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - y, 4000 + latency) << rate;
        // At 44.1 kHz the limit is 88 samples, at 192 kHz 384.
        EXPECT_LE (latency, (int) (rate * 0.002)) << rate << " Hz: at most 2 ms";

        // A null test on -18 dBFS pink noise: the output less the delayed input.
        const int length = (int) (0.5 * rate);
        juce::AudioBuffer<float> noise (2, length);
        std::mt19937 rng (5);
        std::normal_distribution<double> white (0.0, 1.0);
        double b0 = 0, b1 = 0, b2 = 0;
        for (int i = 0; i < length; ++i)
        {
            // Paul Kellet's economy pink filter.
            const double w = white (rng);
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            const float v = (float) (0.0316 * (b0 + b1 + b2 + w * 0.1848) / 3.0);
            // Both channels carry the same noise, because bandNullDb looks at channel 0 only.
            noise.setSample (0, i, v);
            noise.setSample (1, i, v);
        }
        const auto processed = render (engine, rate, noise, cutStream (length, { 512 }, { { 0, p } }), { { 0, p } }, 512);

        // Compared in the audible band: above 20 kHz the conversion rolls off by design.
        const double nullDb = bandNullDb (noise, processed, latency, rate);
        // The rate is part of the name, so each pass of the loop records its own result and does
        // not replace the last.
        RecordProperty ("null_db_" + std::to_string ((int) rate), std::to_string (nullDb));
        std::cout << "  " << rate << " Hz: latency " << latency << " samples, null " << nullDb << " dB\n";
        EXPECT_LT (nullDb, -30.0) << rate;
    }
}

TEST (Bypass, FadesWithoutAStepAndSteadyBypassIsTheDelayedInput)
{
    auto& engine = sharedEngine();
    const double rate = 48000.0;
    const int block = 512, blocks = 80;
    const int length = block * blocks;

    juce::AudioBuffer<float> input (2, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, (float) (0.25 * std::sin (2.0 * M_PI * 1000.0 * i / rate)));

    // The sine's own largest step between neighbouring samples, about 0.033 here, is the measure
    // for clicks. A hard switch between two signals that do not line up would exceed it.
    double inputStep = 0.0;
    for (int i = 1; i < length; ++i)
        inputStep = std::max (inputStep, (double) std::abs (input.getSample (0, i) - input.getSample (0, i - 1)));

    // Our "Bypass" and the host's bypass: on at block 20, off at 40, on at 60.
    for (bool host : { false, true })
    {
        EngineParameters p;
        // The second pass starts from a newly prepared engine, so the bypass still on at the end
        // of the first does not carry over.
        engine.prepare (rate, block, 2, 2, p);
        const int latency = engine.getLatencySamples();
        auto output = input;

        for (int b = 0; b < blocks; ++b)
        {
            // Covers blocks 20 to 39 and 60 to 79, so a fade in, a fade out and a second fade in
            // are all measured. The exact comparison starts only at block 25, which leaves 2560
            // samples, about 53 ms, for the fade to finish.
            const bool on = (b >= 20 && b < 40) || b >= 60;
            p.bypass = on && ! host ? 1.0f : 0.0f;
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, b * block, block);
            // Exactly one of the two ways is used in each pass: the parameter when host is false,
            // the extra argument when it is true. Both have to meet the same limits.
            engine.process (view, p, on && host);
        }

        double largestStep = 0.0;
        for (int i = 1; i < length; ++i)
            largestStep = std::max (largestStep, (double) std::abs (output.getSample (0, i) - output.getSample (0, i - 1)));
        // The 20 percent of headroom allows for the small changes in slope that a crossfade adds.
        EXPECT_LT (largestStep, 1.2 * inputStep) << (host ? "host bypass" : "Bypass");

        // Once the fade is over: the input, delayed by the latency, to the bit.
        for (int c = 0; c < 2; ++c)
            for (int i = 25 * block; i < 40 * block; ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << (host ? "host bypass" : "Bypass") << ", sample " << i;
    }
}

TEST (Processor, ReportsTheEnginesLatencyAndBypassesInTime)
{
    VelariAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    EXPECT_GT (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getLatencySamples(), processor.getEngine().getLatencySamples());

    // Prepares the same processor again at another rate. The latency reported to the host must
    // follow and not keep the earlier value.
    processor.prepareToPlay (192000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 0) << "no conversion at the internal rate";

    // The host's bypass is the input delayed by the same latency once it has settled.
    processor.prepareToPlay (48000.0, 256);
    // Read after the last prepareToPlay, because the 192 kHz setting before it reported 0.
    const int latency = processor.getLatencySamples();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> input (2, 256 * 8);
    test_support::fillProgramme (input, 48000.0, 0);
    auto output = input;
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, b * 256, 256);
        processor.processBlockBypassed (view, midi);
    }
    // Skips the first four blocks, 1024 samples, in which the bypass may still be fading in, then
    // requires exact equality.
    for (int i = 1024; i < 2048; ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i - latency)) << i;
}

// 7999 and 384001 lie just outside the range served. NaN needs care: every ordered comparison with
// it is false, so a check written as "too low or too high" would let it through.
TEST (HostAbuse, RatesNoConverterServesLeaveTheAudioAlone)
{
    auto& engine = sharedEngine();
    const DepthEngineProbe probe { engine };
    const EngineParameters p;

    for (double rate : { 0.0, -48000.0, 0.001, 7999.0, 384001.0, 1.0e9, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity() })
    {
        engine.prepare (rate, 65536, 2, 2, p);
        // The shared engine may still be prepared from an earlier test, so a refused rate must
        // also end that state.
        EXPECT_FALSE (probe.isPrepared()) << rate;
        EXPECT_EQ (engine.getLatencySamples(), 0) << rate;

        juce::AudioBuffer<float> b (2, 300);
        test_support::fillProgramme (b, 48000.0, 0);
        const auto copy = b;
        engine.process (b, p);
        // Compares bytes, so even a change of sign on a zero would count as touching the audio.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (0, std::memcmp (b.getReadPointer (c), copy.getReadPointer (c), sizeof (float) * 300)) << rate;
    }

    // The edges of the range are served.
    for (double rate : { 8000.0, 384000.0 })
    {
        engine.prepare (rate, 512, 2, 2, p);
        EXPECT_TRUE (probe.isPrepared()) << rate;
    }
}

TEST (HostAbuse, BlocksWithOtherChannelCountsThanPrepared)
{
    auto& engine = sharedEngine();
    const EngineParameters p;

    // Stereo prepared, a mono block: the one channel is processed as a centred source
    // would be, the same as the left channel of a stereo block of it.
    engine.prepare (48000.0, 256, 2, 2, p);
    juce::AudioBuffer<float> stereo (2, 4096);
    test_support::fillProgramme (stereo, 48000.0, 0);
    // Both channels now hold the same signal, which is what a centred source looks like in stereo
    // and what the mono block is compared with.
    stereo.copyFrom (1, 0, stereo, 0, 0, 4096);
    juce::AudioBuffer<float> mono (1, 4096);
    mono.copyFrom (0, 0, stereo, 0, 0, 4096);

    const auto stereoOut = render (engine, 48000.0, stereo, cutStream (4096, { 256 }, { { 0, p } }), { { 0, p } }, 256);
    // Starts from the same state as the stereo render did; otherwise its leftovers would enter the
    // first mono blocks.
    engine.prepare (48000.0, 256, 2, 2, p);
    auto monoOut = mono;
    for (int b = 0; b < 16; ++b)
    {
        // One channel although two were prepared. The sixteen blocks of 256 cover the 4096 samples
        // in the same cut as the stereo run.
        juce::AudioBuffer<float> view (monoOut.getArrayOfWritePointers(), 1, b * 256, 256);
        engine.process (view, p);
    }
    EXPECT_EQ (0, std::memcmp (monoOut.getReadPointer (0), stereoOut.getReadPointer (0), sizeof (float) * 4096));

    // More channels than prepared: the extra ones are left as they are.
    engine.prepare (48000.0, 256, 1, 1, p);
    juce::AudioBuffer<float> three (3, 256);
    test_support::fillProgramme (three, 48000.0, 0);
    // The copy is needed because process overwrites its buffer, and the untouched channel has to
    // be compared with what was there before.
    const auto copy = three;
    engine.process (three, p);
    EXPECT_TRUE (test_support::allFinite (three));
    EXPECT_EQ (0, std::memcmp (three.getReadPointer (2), copy.getReadPointer (2), sizeof (float) * 256));
}
