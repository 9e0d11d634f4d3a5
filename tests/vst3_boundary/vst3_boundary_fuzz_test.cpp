#include "boundary_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

// What a host hands the built VST3, drawn at random from a seed: state streams of random
// bytes and sizes, damaged states, short reads, failing reads and writes, lying sizes;
// blocks of random bus and channel counts, missing arrays and channels, sample sizes and
// parameter changes. The sanitizer tree runs it, so an over-read is a failure; besides,
// a refused state changes nothing, a whole one is restored exactly, and every sample a
// block writes is a number. BRUMMEL_FUZZ_SEED=n runs another seed, BRUMMEL_FUZZ_RUNS=n
// that many rounds of each.

namespace
{
using namespace vst3_boundary;

unsigned seed()
{
    const char* text = std::getenv ("BRUMMEL_FUZZ_SEED");
    return text != nullptr ? (unsigned) std::strtoul (text, nullptr, 10) : 34u;
}

int rounds()
{
    const char* text = std::getenv ("BRUMMEL_FUZZ_RUNS");
    return text != nullptr ? std::max (1, std::atoi (text)) : 300;
}

size_t below (std::mt19937& random, size_t n)
{
    return n == 0 ? 0 : std::uniform_int_distribution<size_t> (0, n - 1) (random);
}

TEST (Vst3BoundaryFuzz, StateStreams)
{
    std::mt19937 random (seed());
    SCOPED_TRACE ("seed " + std::to_string (seed()));

    std::vector<std::string> states, texts;
    for (int i = 0; i < 3; ++i)
    {
        vst3_raw::Plugin source;
        source.start (maxBlock);
        randomise (source, random);
        states.push_back (savedState (source));
        texts.push_back (source.stateText());
    }

    vst3_raw::Plugin target;

    for (int round = 0, n = rounds(); round < n; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto which = below (random, states.size());
        auto bytes = states[which];
        bool intact = true;

        switch (below (random, 7))
        {
            case 0: // random bytes of a random size
                bytes.assign (below (random, 2) == 0 ? below (random, 64) : below (random, 5000), '\0');
                for (auto& b : bytes)
                    b = (char) random();
                intact = false;
                break;
            case 1: // a byte changed
                bytes[below (random, bytes.size())] = (char) random();
                intact = false;
                break;
            case 2: // the tail's size, or the block's stored length, replaced
            {
                const auto at = below (random, 2) == 0 ? bytes.size() - 23 : 4;
                const uint64 value = below (random, 2) == 0 ? (uint64) below (random, 1000) : ((uint64) random() << 32) | random();
                for (size_t i = 0; i < (at == 4 ? 4u : 8u); ++i)
                    bytes[at + i] = (char) ((value >> (8 * i)) & 0xff);
                intact = false;
                break;
            }
            case 3: // cut or extended
                if (below (random, 2) == 0)
                    bytes.resize (below (random, bytes.size()));
                else
                    bytes.append (below (random, 100) + 1, (char) random());
                intact = false;
                break;
            case 4: // the bare block, as in a preset file
                bytes = blockOf (bytes);
                break;
            default:
                break;
        }

        HostStream stream (bytes);
        stream.readPiece = below (random, 2) == 0 ? HostStream::never : below (random, bytes.size() + 10) + 1;
        stream.sizeable = below (random, 4) != 0;
        const int64 claims[] = { -1, 0, (int64) bytes.size() / 2, (int64) bytes.size() * 2, (int64) 1 << 40, -5 };
        stream.claimedSize = claims[below (random, std::size (claims))];
        const bool fails = below (random, 4) == 0;
        if (fails)
            stream.failReadsFrom = below (random, bytes.size() + 1);
        stream.failSeek = below (random, 20) == 0;
        stream.errorWithEveryRead = below (random, 8) == 0;

        const auto before = target.stateText();
        const auto result = target.component->setState (&stream);
        const auto after = target.stateText();

        if (result != kResultTrue)
        {
            EXPECT_EQ (after, before);
        }

        const bool delivered = ! stream.failSeek && ! fails;
        if (intact && delivered)
        {
            EXPECT_EQ (result, kResultTrue);
            EXPECT_EQ (after, texts[which]);
        }

        if (result == kResultTrue && intact)
        {
            EXPECT_EQ (after, texts[which]);
        }

        // What a failed read left out is a state cut short, which is refused unless all
        // the block's text came through.
        const auto blockSize = blockOf (bytes).size();
        const bool cut = intact && fails && ! stream.failSeek;
        if (cut && (stream.failReadsFrom + 1 < blockSize || (stream.failReadsFrom > blockSize && stream.failReadsFrom < bytes.size())))
        {
            EXPECT_EQ (result, kResultFalse);
        }
    }

    // The stream written to: as much as it stores, or a failure.
    const auto state = savedState (target);
    for (int round = 0, n = rounds() / 10; round < n; ++round)
    {
        HostStream stream;
        stream.capacity = below (random, 2) == 0 ? HostStream::never : below (random, state.size() + 10);
        stream.failWrites = below (random, 5) == 0;
        const bool whole = ! stream.failWrites && stream.capacity >= state.size();
        EXPECT_EQ (target.component->getState (&stream), whole ? kResultOk : kResultFalse) << round;
    }
}

TEST (Vst3BoundaryFuzz, Blocks)
{
    std::mt19937 random (seed() + 1);
    SCOPED_TRACE ("seed " + std::to_string (seed()));

    vst3_raw::Plugin plugin;
    plugin.start (maxBlock);
    const auto& ids = plugin.allIds;

    constexpr size_t buses = 10, channelsPerBus = 40;
    constexpr int32 longest = 3 * maxBlock;

    // The host's own buffers: every count it gives has an array behind it.
    std::vector<std::vector<float>> samples (buses * channelsPerBus, std::vector<float> ((size_t) longest));
    std::vector<std::vector<float*>> pointers (2 * buses, std::vector<float*> (channelsPerBus));
    std::vector<Vst::AudioBusBuffers> ins (buses), outs (buses);

    for (int round = 0, n = rounds(); round < n; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        for (auto& channel : samples)
            for (auto& v : channel)
                v = std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);

        const auto numSamples = (int32) (below (random, 3) == 0 ? below (random, (size_t) longest + 1) : below (random, (size_t) maxBlock + 1));

        const auto makeSide = [&] (std::vector<Vst::AudioBusBuffers>& side, size_t firstArray, int32& count) -> Vst::AudioBusBuffers* {
            const int32 counts[] = { 1, 1, 1, 0, 2, 3, (int32) buses, -1, std::numeric_limits<int32>::min() };
            count = counts[below (random, std::size (counts))];

            for (size_t bus = 0; bus < buses; ++bus)
            {
                const int32 channels[] = { 2, 2, 2, 1, 0, 3, (int32) channelsPerBus, -2 };
                side[bus].numChannels = channels[below (random, std::size (channels))];
                side[bus].silenceFlags = 0;

                auto& array = pointers[firstArray + bus];
                for (size_t c = 0; c < channelsPerBus; ++c)
                    array[c] = below (random, 12) == 0 ? nullptr : samples[(bus * channelsPerBus + c + firstArray) % samples.size()].data();

                side[bus].channelBuffers32 = below (random, 12) == 0 ? nullptr : array.data();
            }

            return below (random, 8) == 0 ? nullptr : side.data();
        };

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = below (random, 6) == 0 ? Vst::kSample64 : Vst::kSample32;
        data.numSamples = numSamples;
        data.inputs = makeSide (ins, 0, data.numInputs);
        data.outputs = makeSide (outs, buses, data.numOutputs);

        vst3_raw::Changes changes;
        for (size_t i = below (random, 4); i > 0; --i)
        {
            const auto id = ids[below (random, ids.size())];
            const double values[] = { std::uniform_real_distribution<double> (0.0, 1.0) (random), -1.0, 2.0,
                                      std::numeric_limits<double>::quiet_NaN() };
            changes.add (id, (int32) below (random, (size_t) longest + 20) - 10, values[below (random, std::size (values))]);
        }
        data.inputParameterChanges = &changes;

        plugin.processor->process (data);

        for (const auto& channel : samples)
            for (auto v : channel)
                ASSERT_TRUE (std::isfinite (v));
    }

    // And a host's ordinary block still sounds.
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) maxBlock, 0.25f));
    EXPECT_EQ (plugin.process (channels, 0, maxBlock), kResultOk);
    for (const auto& channel : channels)
        for (auto v : channel)
            ASSERT_TRUE (std::isfinite (v));
}
} // namespace
