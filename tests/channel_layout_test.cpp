/*
 * Checks which bus layouts the processor accepts under each plug-in wrapper, and that mono/stereo
 * mixes sound exactly like a symmetric layout. The audio tests build processors with prepared,
 * push the same programme through run and compare channels with sameChannel. Inputs the host
 * leaves unconnected are filled with junk, so a processor that let it into the sound would differ
 * from its reference.
 */
#include "plugin/processor.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

// The layouts each plug-in format may ask for, and what the processor makes of a block
// whose two sides differ.

namespace
{
using Set = juce::AudioChannelSet;
using Wrapper = juce::AudioProcessor::WrapperType;

// 40 blocks of 480 samples make 19200 samples, or 0.4 s at 48 kHz.
constexpr double rate = 48000.0;
constexpr int blockSize = 480;
constexpr int blocks = 40;

std::unique_ptr<VelariAudioProcessor> makeProcessor (Wrapper wrapper)
{
    // The AudioProcessor constructor picks up this setting, so it must come before make_unique. It
    // is put back to undefined afterwards, so that processors built later do not inherit the
    // format.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto p = std::make_unique<VelariAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

std::unique_ptr<VelariAudioProcessor> prepared (Wrapper wrapper, const Set& in, const Set& out)
{
    auto p = makeProcessor (wrapper);
    // The layout is set before prepareToPlay, so that preparation sees the final channel counts. A
    // refusal throws, which fails the test instead of measuring the default layout.
    if (! p->setBusesLayout ({ { in }, { out } }))
        throw std::runtime_error ("layout refused");

    // 0.8 is a position in the normalised 0 to 1 range, not a Depth in the parameter's own units.
    p->valueTreeState.getParameter ("Depth")->setValueNotifyingHost (0.8f);
    p->prepareToPlay (rate, blockSize);
    return p;
}

// Runs the programme through block by block. The host's buffer holds max (in, out)
// channels; a channel past the inputs holds whatever the host left there.
juce::AudioBuffer<float> run (juce::AudioProcessor& p, int inputs, const std::vector<float>& junk, bool hostBypass = false)
{
    const int channels = p.getTotalNumInputChannels() > p.getTotalNumOutputChannels() ? p.getTotalNumInputChannels()
                                                                                      : p.getTotalNumOutputChannels();
    juce::AudioBuffer<float> out (channels, blocks * blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::AudioBuffer<float> programme (1, blockSize);
        test_support::fillProgramme (programme, rate, b * blockSize);

        // inputs counts the connected channels and may be smaller than the layout's own input
        // count. Connected channels all carry the same programme, a centred source. The junk
        // repeats when it runs out: with 997 values, block 2 reads junk[0] again at i = 37. It
        // must not be empty, because its size is the divisor.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, c < inputs ? programme.getSample (0, i) : junk[(size_t) ((b * blockSize + i) % (int) junk.size())]);

        if (hostBypass)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }

    return out;
}

// Compares for exact equality, without a tolerance, so a NaN on either side counts as a
// difference. The length comes from a, so b must be at least as long.
bool sameChannel (const juce::AudioBuffer<float>& a, int ca, const juce::AudioBuffer<float>& b, int cb, int from = 0)
{
    for (int i = from; i < a.getNumSamples(); ++i)
        if (a.getSample (ca, i) != b.getSample (cb, i))
            return false;

    return true;
}

// The fixed seed gives the same junk on every run. 997 is not a multiple of the block size, so
// successive blocks start at different places in it.
const std::vector<float> noise = [] {
    std::vector<float> v (997);
    juce::Random random (7);
    for (auto& x : v)
        x = random.nextFloat() * 2.0f - 1.0f;
    return v;
}();
} // namespace

TEST (ChannelLayout, AsymmetricPairsAreOfferedToVst3HostsOnly)
{
    // vst3 is the answer expected under the VST3 wrapper, everywhere the one expected under the
    // other four.
    struct Case
    {
        Set in, out;
        bool everywhere, vst3;
    };
    const Case cases[] = { { Set::mono(), Set::mono(), true, true },
                           { Set::stereo(), Set::stereo(), true, true },
                           { Set::mono(), Set::stereo(), false, true },
                           { Set::stereo(), Set::mono(), false, true },
                           { Set::disabled(), Set::stereo(), false, false },
                           { Set::stereo(), Set::disabled(), false, false },
                           { Set::createLCR(), Set::stereo(), false, false },
                           { Set::stereo(), Set::createLCR(), false, false },
                           { Set::create5point1(), Set::create5point1(), false, false } };

    for (auto wrapper : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3,
                          juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_Standalone,
                          juce::AudioProcessor::wrapperType_AAX })
    {
        // The wrapper type is fixed at construction, so each format needs its own processor. One
        // is enough for all its cases, since checkBusesLayoutSupported only asks and does not
        // change the layout.
        auto p = makeProcessor (wrapper);
        ASSERT_EQ (p->wrapperType, wrapper);

        for (const auto& c : cases)
        {
            const bool expected = wrapper == juce::AudioProcessor::wrapperType_VST3 ? c.vst3 : c.everywhere;
            EXPECT_EQ (p->checkBusesLayoutSupported ({ { c.in }, { c.out } }), expected)
                << juce::AudioProcessor::getWrapperTypeDescription (wrapper) << ": " << c.in.getDescription() << " -> "
                << c.out.getDescription();
        }
    }
}

TEST (ChannelLayout, MonoInStereoOutIsACentredSourceInStereo)
{
    // The missing input is a copy of the one there is, whatever the host left in it.
    auto asymmetric = prepared (juce::AudioProcessor::wrapperType_VST3, Set::mono(), Set::stereo());
    auto reference = prepared (juce::AudioProcessor::wrapperType_VST3, Set::stereo(), Set::stereo());

    const auto out = run (*asymmetric, 1, noise);
    // Both inputs of the reference carry the programme, so its junk argument is never read. Only
    // the asymmetric run has noise, in channel 1.
    const auto expected = run (*reference, 2, noise);

    EXPECT_TRUE (sameChannel (out, 0, expected, 0));
    EXPECT_TRUE (sameChannel (out, 1, expected, 1));
    // Two silent outputs would also compare equal, so the level check proves that sound came
    // through.
    EXPECT_GT (test_support::rms (out, 1), 0.01);
}

TEST (ChannelLayout, StereoInMonoOutIsTheMonoSoundOfTheFirstInput)
{
    // Ardour's mono track with strict I/O: the second input is not connected.
    for (const auto& junk : { std::vector<float> { 0.0f }, noise })
    {
        // The processors are built anew for each kind of junk, so no state carries over. Silence
        // and noise must both give the mono reference, which shows that the second input has no
        // influence.
        auto asymmetric = prepared (juce::AudioProcessor::wrapperType_VST3, Set::stereo(), Set::mono());
        auto reference = prepared (juce::AudioProcessor::wrapperType_VST3, Set::mono(), Set::mono());

        const auto out = run (*asymmetric, 1, junk);
        const auto expected = run (*reference, 1, junk);
        EXPECT_TRUE (sameChannel (out, 0, expected, 0));
        EXPECT_GT (test_support::rms (out, 0), 0.01);
    }
}

TEST (ChannelLayout, HostBypassOfMonoInStereoOutPassesTheInputToBothSides)
{
    auto p = prepared (juce::AudioProcessor::wrapperType_VST3, Set::mono(), Set::stereo());
    // The comparison below starts at sample 48000 / 10 = 4800, which leaves the first 10 of the 40
    // blocks out.
    const auto out = run (*p, 1, noise, true);

    // Once the bypass has faded in, both sides carry the input.
    EXPECT_TRUE (sameChannel (out, 0, out, 1, (int) rate / 10));
    EXPECT_GT (test_support::rms (out, 1), 0.01);
}
