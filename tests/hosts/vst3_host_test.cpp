#include "../allocation_counter.h"
#include "hosted_blocks.h"
#include "vst3_bundle.h"
#include "vst3_raw_host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// The built .vst3 loaded through JUCE's VST3 hosting, as a DAW would load it: everything
// here goes through the binary's factory, its edit controller and its processor.

namespace
{
using Set = juce::AudioChannelSet;

// vst3_raw::Plugin::start has a default rate of its own, also 48000. A change here alone would
// leave rawProgramme's tones computed for another rate than the plug-in runs at.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// What a host should read from one parameter before anything is changed. The default is on the
// host's 0 to 1 scale, and the text is the plug-in's own display of that value.
struct OwnParameter
{
    const char* name;
    float normalisedDefault;
    const char* defaultText;
    const char* label;
    // Switches are also checked for being discrete with exactly two steps.
    bool isSwitch;
};

// Ours, in the host's index order.
const OwnParameter ownParameters[] = { { "Input Gain", 0.5f, "0.00 dB", "dB", false },
                                       { "Output Gain", 0.5f, "0.00 dB", "dB", false },
                                       { "Depth", 0.5f, "0.0", "", false },
                                       { "Depth EQ", 0.0f, "1.0", "", false },
                                       { "Depth EQ Switch", 1.0f, "On", "", true },
                                       { "IO Link Switch", 0.0f, "Off", "", true },
                                       { "Bypass", 0.0f, "Off", "", true } };

// Scans the bundle folder afresh on each call and throws unless it finds exactly one plug-in, so
// types[0] exists and is the one meant.
juce::PluginDescription description()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3_bundle::folder().getFullPathName());

    if (types.size() != 1)
        throw std::runtime_error ("expected one plug-in in the bundle, found " + std::to_string (types.size()));

    return *types[0];
}

// Creates an instance without preparing it, which leaves the caller free to choose a layout or a
// rate first. A failed load throws with the host's error text, so the result is never null.
std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description(), rate, blockSize, error);

    if (instance == nullptr)
        throw std::runtime_error ("could not load the plug-in: " + error.toStdString());

    return instance;
}

// The plug-in knows its latency once it is prepared for a rate, and announces a change
// (kLatencyChanged); a VST3 host answers by activating it again and reads the latency
// then. JUCE's hosting reads it just before activation, so it is activated twice here.
void prepareAsAHostDoes (juce::AudioPluginInstance& instance, double sampleRate)
{
    instance.prepareToPlay (sampleRate, blockSize);
    instance.releaseResources();
    instance.prepareToPlay (sampleRate, blockSize);
}

// Gives input and output the same channel set. The layout is set before the instance is prepared,
// because the number of channels has to be fixed by the time processing starts.
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (const Set& set = Set::stereo())
{
    auto instance = load();

    if (! instance->setBusesLayout ({ { set }, { set } }))
        throw std::runtime_error ("layout refused");

    prepareAsAHostDoes (*instance, rate);
    return instance;
}

// The value is the host's 0 to 1 figure, not decibels or a depth: 0.5 for "Output Gain" means 0
// dB.
void setPlain (juce::AudioPluginInstance& instance, const char* name, float normalised)
{
    parameter (instance, name).setValueNotifyingHost (normalised);
}

// A signal and what came back for it, both of the same size, so that samples can be compared index
// by index.
struct Run
{
    juce::AudioBuffer<float> in, out;
};

// Two tones and a burst, different per channel, block by block through the plug-in.
Run run (juce::AudioPluginInstance& instance, int blocks, bool hostBypass = false)
{
    // Both buffers are as wide as the wider side. Mono in and stereo out gives two channels, so
    // there is room for the second output.
    const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    Run r { juce::AudioBuffer<float> (channels, blocks * blockSize), juce::AudioBuffer<float> (channels, blocks * blockSize) };

    // The low tone is 220 Hz on channel 0 and 225 Hz on channel 1, so swapped or copied channels
    // would differ. The burst starts again every 0.25 s, and the sum of the three peaks stays
    // within 0.25 + 0.15 + 0.1 = 0.5.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < r.in.getNumSamples(); ++i)
        {
            const double t = i / rate;
            r.in.setSample (c, i, (float) (0.25 * std::sin (2.0 * M_PI * (220.0 + 5.0 * c) * t) + 0.15 * std::sin (2.0 * M_PI * 1250.0 * t + c) + 0.1 * std::exp (-30.0 * std::fmod (t, 0.25)) * std::sin (2.0 * M_PI * 2300.0 * t)));
        }

    r.out = processInBlocks (instance, r.in, blockSize, hostBypass);
    return r;
}

// Bypassed, the output is the input delayed by the plug-in's latency, bit for bit, once
// the bypass fade (10 ms) is over.
bool isDelayedInput (const Run& r, int latency)
{
    // At 48 kHz the fade takes 480 samples, so the comparison starts at 481, or at the latency if
    // that is longer. Starting no earlier than the latency also keeps i - latency from going below
    // zero.
    const int from = std::max (latency, (int) (0.01 * rate) + 1);

    for (int c = 0; c < r.in.getNumChannels(); ++c)
        for (int i = from; i < r.in.getNumSamples(); ++i)
            if (r.out.getSample (c, i) != r.in.getSample (c, i - latency))
                return false;

    // A run too short to reach the first compared sample counts as a failure, as nothing was
    // shown.
    return from < r.in.getNumSamples();
}

// One NaN or infinity in any channel is enough to fail.
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

// Root mean square of a minus b over all channels, leaving out the first "from" samples. The loops
// follow a's size, so b must be at least as large.
double rmsOfDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    double sum = 0.0;
    int n = 0;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = from; i < a.getNumSamples(); ++i, ++n)
            sum += juce::square ((double) a.getSample (c, i) - b.getSample (c, i));

    // With no samples to count the sum is 0 and the divisor 1, which gives 0 instead of a division
    // by zero.
    return std::sqrt (sum / juce::jmax (1, n));
}

// The level over all channels together, so one silent channel can hide behind a loud one. Where
// that matters, the caller passes a single channel.
double rms (const juce::AudioBuffer<float>& b, int from)
{
    double sum = 0.0;
    int n = 0;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from; i < b.getNumSamples(); ++i, ++n)
            sum += juce::square ((double) b.getSample (c, i));

    return std::sqrt (sum / juce::jmax (1, n));
}
} // namespace

// Reads only the scan's result; no instance is created here.
TEST (Vst3Host, ScanShowsNameVendorVersionAndCategory)
{
    const auto d = description();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "The Brummel");
    EXPECT_EQ (d.manufacturerName, "Tessary");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.category, "Fx|Spatial");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (Vst3Host, AnEffectWithoutMidiOrTailThatReportsItsLatency)
{
    auto instance = load();
    EXPECT_EQ (instance->getName(), "The Brummel");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());
    EXPECT_TRUE (instance->hasEditor());

    // One instance goes through all the rates in turn, so the latency must follow each new rate
    // and not stay at the value for the previous one.
    for (double r : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        prepareAsAHostDoes (*instance, r);
        // The rate conversion's delay, under 2 ms; none at the internal rate itself.
        EXPECT_EQ (instance->getLatencySamples() == 0, r == 192000.0) << r;
        // At 48000 Hz the limit is 96 samples, at 44100 Hz it is 88.2.
        EXPECT_LT (instance->getLatencySamples(), r * 0.002) << r;
        EXPECT_EQ (instance->getTailLengthSeconds(), 0.0) << r;
        instance->releaseResources();
    }
}

TEST (Vst3Host, OffersMonoAndStereoInAnyPairingAndEachOutputCarriesSound)
{
    // A mono track in Ardour asks for stereo in, mono out; a layout the host then runs
    // must never come out silent.
    struct Case
    {
        // The pairing to try, and whether the plug-in should agree to it. Refused ones are only
        // asked about, never applied.
        Set in, out;
        bool accepted;
    };
    const Case cases[] = { { Set::mono(), Set::mono(), true }, { Set::stereo(), Set::stereo(), true }, { Set::mono(), Set::stereo(), true }, { Set::stereo(), Set::mono(), true }, { Set::create5point1(), Set::create5point1(), false }, { Set::createLCR(), Set::createLCR(), false }, { Set::stereo(), Set::createLCR(), false } };

    auto instance = load();

    for (const auto& c : cases)
    {
        const juce::AudioProcessor::BusesLayout layout { { c.in }, { c.out } };
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

        if (! c.accepted)
            continue;

        ASSERT_TRUE (instance->setBusesLayout (layout));
        // One activation is enough here, because the test does not look at the latency.
        instance->prepareToPlay (rate, blockSize);
        EXPECT_EQ (instance->getTotalNumOutputChannels(), c.out.size());

        const auto r = run (*instance, 8);
        EXPECT_TRUE (allFinite (r.out));

        // Each output is copied out and measured alone, since a level taken over both would still
        // pass with one of them silent. The first 4 of the 8 blocks are left out, which leaves
        // 2048 samples to measure.
        for (int channel = 0; channel < c.out.size(); ++channel)
        {
            juce::AudioBuffer<float> one (1, r.out.getNumSamples());
            one.copyFrom (0, 0, r.out, channel, 0, r.out.getNumSamples());
            EXPECT_GT (rms (one, 4 * blockSize), 0.01) << c.in.getDescription() << " -> " << c.out.getDescription() << ", output " << channel;
        }

        // Stops the instance so that the next pairing is set while it is not running.
        instance->releaseResources();
    }
}

TEST (Vst3Host, ListsOurSevenParametersThenItsOwnBypass)
{
    auto instance = load();
    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), (int) std::size (ownParameters) + 1);

    for (int i = 0; i < (int) std::size (ownParameters); ++i)
    {
        const auto& e = ownParameters[i];
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_TRUE (p->isAutomatable()) << e.name;
        EXPECT_NEAR (p->getDefaultValue(), e.normalisedDefault, 1e-6f) << e.name;
        EXPECT_NEAR (p->getValue(), e.normalisedDefault, 1e-6f) << e.name;
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), e.defaultText) << e.name;
        EXPECT_EQ (p->getLabel(), e.label) << e.name;

        if (e.isSwitch)
        {
            EXPECT_EQ (p->getNumSteps(), 2) << e.name;
            EXPECT_TRUE (p->isDiscrete()) << e.name;
        }

        EXPECT_NE (p, instance->getBypassParameter()) << e.name;
    }

    // The format's own bypass, which the host's bypass button drives.
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (hostBypass, params.getLast());
    EXPECT_EQ (hostBypass->getName (100).toStdString(), "Master Bypass");
    EXPECT_EQ (hostBypass->getValue(), 0.0f);
}

TEST (Vst3Host, ParametersSetByTheHostChangeTheSound)
{
    auto instance = loadPrepared();
    // The first 16 of 32 blocks are left out of each measurement, so the passage from the old
    // value to the new one does not count; the other 8192 samples do.
    const int settle = 16 * blockSize;

    const auto plain = run (*instance, 32);

    setPlain (*instance, "Output Gain", 0.0f); // -20 dB
    const auto quiet = run (*instance, 32);
    // -20 dB is a factor of 10^(-20/20) = 0.1. The tolerance allows ratios from 0.095 to 0.105,
    // roughly -20.4 to -19.6 dB.
    EXPECT_NEAR (rms (quiet.out, settle) / rms (plain.out, settle), 0.1, 0.005);

    // Back to 0 dB, so that the two runs below differ in "Depth" alone.
    setPlain (*instance, "Output Gain", 0.5f);
    setPlain (*instance, "Depth", 0.0f);
    const auto back = run (*instance, 32);
    setPlain (*instance, "Depth", 1.0f);
    const auto front = run (*instance, 32);

    EXPECT_TRUE (allFinite (back.out) && allFinite (front.out));
    // The limit is relative: the difference must exceed one hundredth of the signal's own level,
    // so it does not depend on how loud the signal is.
    EXPECT_GT (rmsOfDifference (back.out, front.out, settle), 0.01 * rms (back.out, settle));
}

TEST (Vst3Host, EveryParameterIsSetThroughTheHostAndRestoredIntoAFreshInstance)
{
    struct Setting
    {
        const char* name;
        float normalised;
        // The expected texts fit straight-line scales. "Input Gain" at 0.3125 is -20 + 40 * 0.3125
        // = -7.5 dB, "Depth" at 0.8 is -15 + 30 * 0.8 = 9, and "Depth EQ" at 0.8 is 1 + 3 * 0.8 =
        // 3.4.
        const char* text;
    };
    // Away from every default, as the plug-in shows them back to the host.
    const Setting settings[] = { { "Input Gain", 0.3125f, "-7.50 dB" }, { "Output Gain", 0.58125f, "3.25 dB" }, { "Depth", 0.8f, "9.0" }, { "Depth EQ", 0.8f, "3.4" }, { "Depth EQ Switch", 0.0f, "Off" }, { "IO Link Switch", 1.0f, "On" }, { "Bypass", 1.0f, "On" } };

    // Lives outside the block below, so the saved state is all that remains of the first instance
    // when the second one is loaded.
    juce::MemoryBlock state;
    {
        auto instance = loadPrepared();

        for (const auto& s : settings)
            setPlain (*instance, s.name, s.normalised);

        // A host hands parameter changes over with the next block.
        run (*instance, 2);

        for (const auto& s : settings)
        {
            auto& p = parameter (*instance, s.name);
            EXPECT_NEAR (p.getValue(), s.normalised, 1e-6f) << s.name;
            EXPECT_EQ (p.getText (p.getValue(), 100), s.text) << s.name;
        }

        instance->getStateInformation (state);
    }

    ASSERT_GT (state.getSize(), 0u);

    auto fresh = loadPrepared();

    // Shows that the new instance starts at the defaults. Without this, values left over from the
    // first instance could pass for restored ones.
    for (const auto& e : ownParameters)
        ASSERT_NEAR (parameter (*fresh, e.name).getValue(), e.normalisedDefault, 1e-6f) << e.name;

    fresh->setStateInformation (state.getData(), (int) state.getSize());
    run (*fresh, 1);

    for (const auto& s : settings)
    {
        auto& p = parameter (*fresh, s.name);
        EXPECT_NEAR (p.getValue(), s.normalised, 1e-6f) << s.name;
        EXPECT_EQ (p.getText (p.getValue(), 100), s.text) << s.name;
    }

    // "Bypass" came back on, so the restored instance passes its input through.
    const auto r = run (*fresh, 4);
    // Four blocks are 2048 samples, well past the 481 at which the comparison begins when the
    // latency is shorter than the fade.
    EXPECT_TRUE (isDelayedInput (r, fresh->getLatencySamples()));
}

TEST (Vst3Host, HostBypassAndOurBypassBothPassTheDelayedInput)
{
    for (const auto& set : { Set::mono(), Set::stereo() })
    {
        auto instance = loadPrepared (set);
        auto& ownBypass = parameter (*instance, "Bypass");
        auto& hostBypass = *instance->getBypassParameter();
        // Moves the sound away from the input, so that a processed run can be told from a bypassed
        // one.
        setPlain (*instance, "Depth", 0.85f);

        const int latency = instance->getLatencySamples();
        const auto processed = run (*instance, 8);
        // Checks the measure itself: if the processed sound already matched the delayed input, the
        // bypass checks below would prove nothing.
        ASSERT_FALSE (isDelayedInput (processed, latency)) << set.getDescription();

        const auto hostBypassed = run (*instance, 8, true);
        EXPECT_TRUE (isDelayedInput (hostBypassed, latency)) << set.getDescription();
        // Running bypassed switches the format's parameter on and leaves ours alone.
        EXPECT_EQ (hostBypass.getValue(), 1.0f);
        EXPECT_EQ (ownBypass.getValue(), 0.0f);

        // The next run is made without the host's bypass, which must bring that parameter back to
        // 0. The passed-through input is then the work of our own bypass only.
        ownBypass.setValueNotifyingHost (1.0f);
        const auto ownBypassed = run (*instance, 8);
        EXPECT_TRUE (isDelayedInput (ownBypassed, latency)) << set.getDescription();
        EXPECT_EQ (hostBypass.getValue(), 0.0f);
        EXPECT_EQ (ownBypass.getValue(), 1.0f);

        // With both bypasses off the processing has to come back, and without NaN or infinity from
        // the time it was bypassed.
        ownBypass.setValueNotifyingHost (0.0f);
        const auto resumed = run (*instance, 8);
        EXPECT_FALSE (isDelayedInput (resumed, latency)) << set.getDescription();
        EXPECT_TRUE (allFinite (resumed.out));
    }
}

namespace
{
// Two tones per channel, long enough for any of the cases below.
std::vector<std::vector<float>> rawProgramme (int length)
{
    // Always two channels, as vst3_raw::Plugin runs in stereo. The low tone is 330 Hz on the first
    // and 370 Hz on the second, the 2900 Hz tone is common to both, and the peak stays within 0.4.
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) length));
    for (size_t c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            channels[c][(size_t) i] = (float) (0.3 * std::sin (2.0 * M_PI * (330.0 + 40.0 * (double) c) * i / rate) + 0.1 * std::sin (2.0 * M_PI * 2900.0 * i / rate));
    return channels;
}

// A parameter change placed in the whole stream. runRaw finds the piece it belongs to and turns
// the position into an offset within that piece.
struct Change
{
    const char* parameter;
    int position; // in the stream
    // On the 0 to 1 scale, as the plug-in's interface takes it.
    double value;
};

// Runs the stream through the plug-in in blocks of blockLength, each cut into pieces of
// at most pieceLength, with every change handed over in the piece it falls in. Counts
// what the plug-in allocates after its first block.
std::vector<std::vector<float>> runRaw (vst3_raw::Plugin& plugin, std::vector<std::vector<float>> channels, int blockLength,
                                        int pieceLength, const std::vector<Change>& changes, size_t* allocations = nullptr)
{
    // The channels came in by value, so the caller's input stays as it was while this copy is
    // processed in place.
    const int length = (int) channels[0].size();

    for (int block = 0; block < length; block += blockLength)
        for (int start = block; start < std::min (length, block + blockLength); start += pieceLength)
        {
            // The piece ends at its own limit, at the stream's end or at the block's end,
            // whichever comes first. A block of 1500 cut at 512 gives pieces of 512, 512 and 476.
            const int count = std::min ({ pieceLength, length - start, block + blockLength - start });
            vst3_raw::Changes pieceChanges;
            // The range includes the piece's start and excludes its end, so a change on an edge
            // goes to the later piece at offset 0 and is sent exactly once.
            for (const auto& c : changes)
                if (c.position >= start && c.position < start + count)
                    pieceChanges.add (plugin.id (c.parameter), c.position - start, c.value);

            // Created after the changes are gathered, because filling the queues allocates too and
            // is not the plug-in's doing.
            AllocationCounter counter;
            const auto result = plugin.process (channels, start, count, &pieceChanges);
            // The very first call, at start 0, is left out of the count.
            if (allocations != nullptr && start > 0)
                *allocations += counter.count();
            EXPECT_EQ (result, Steinberg::kResultOk);
        }

    return channels;
}
} // namespace

TEST (Vst3Host, ABlockLongerThanAnnouncedSoundsAsTheStreamCutToTheMaximum)
{
    // A host announces a maximum and sends longer blocks, or announces none at all; the
    // same stream in blocks no longer than the maximum is the reference, bit for bit.
    struct Case
    {
        // The block size told to the plug-in, the length then really sent, and the length the
        // reference is both told and cut to. Announcing 0, -1 or 2147483647 is paired with a
        // reference of 16384.
        int announced, hostBlock, maximum;
    };
    const Case cases[] = { { 512, 600, 512 }, { 512, 1500, 512 }, { 64, 4096, 64 }, { 0, 20000, 16384 }, { -1, 20000, 16384 }, { 2147483647, 40000, 16384 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "announced " << c.announced << ", blocks of " << c.hostBlock);
        // Three full blocks and a shorter one: blocks of 600 give 2000 samples, the last block
        // having 200.
        const int length = 3 * c.hostBlock + c.hostBlock / 3;
        const auto input = rawProgramme (length);
        // Inside blocks, at their starts and on the pieces' edges.
        const std::vector<Change> changes { { "Depth", length / 7, 0.9 }, { "Output Gain", c.hostBlock, 0.3 }, { "Depth EQ", c.maximum, 0.8 }, { "Depth", 2 * c.hostBlock + c.maximum / 2, 0.2 }, { "Depth EQ Switch", length - 3, 0.0 } };

        // Two instances with separate processing state, so neither stream can influence the other.
        vst3_raw::Plugin oversized, reference;
        oversized.start (c.announced);
        reference.start (c.maximum);

        size_t allocations = 0;
        const auto out = runRaw (oversized, input, c.hostBlock, c.hostBlock, changes, &allocations);
        size_t referenceAllocations = 0;
        // The cut starts again at each host block. With blocks of 600 and a maximum of 512 the
        // reference gets 512, 88, 512, 88 and so on, so its pieces also end where the blocks end.
        const auto expected = runRaw (reference, input, c.hostBlock, c.maximum, changes, &referenceAllocations);

        // Counts the samples that differ, so a failure shows how far the streams are apart and not
        // merely that they are.
        int differing = 0;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < (size_t) length; ++i)
                differing += out[ch][i] != expected[ch][i];

        EXPECT_EQ (differing, 0);
        EXPECT_NE (out[0], input[0]); // processed, not passed through
        // Cutting allocates nothing: the framework's own processing of announced-size
        // blocks is the bound.
        EXPECT_LE (allocations, referenceAllocations);
    }
}

TEST (Vst3Host, ABlockOfNegativeLengthIsIgnored)
{
    vst3_raw::Plugin plugin;
    plugin.start (512);
    auto channels = rawProgramme (1024);
    const auto before = channels;

    // A refusal has to come back as a result code, and the comparison below shows that no sample
    // was written. The smallest int32 is tried as well because it has no positive counterpart.
    EXPECT_NE (plugin.process (channels, 0, -1, nullptr), Steinberg::kResultOk);
    EXPECT_NE (plugin.process (channels, 0, std::numeric_limits<Steinberg::int32>::min(), nullptr), Steinberg::kResultOk);
    EXPECT_EQ (channels, before);
    // A valid block must still work after the refused ones.
    EXPECT_EQ (plugin.process (channels, 0, 512, nullptr), Steinberg::kResultOk);
}

TEST (Vst3Host, ANonFiniteValueFromTheHostLeavesEveryParameterAsItWas)
{
    // One plug-in is sent NaN and infinities for every parameter, in its blocks and through
    // its controller; it sounds, reads and saves as one that was sent nothing.
    vst3_raw::Plugin sent, untouched;
    sent.start (512);
    untouched.start (512);

    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    // Two equal copies, one for each instance.
    auto a = rawProgramme (16 * 512), b = a;

    for (int block = 0; block < 16; ++block)
    {
        vst3_raw::Changes changes;
        // Blocks 1, 5, 9 and 13 carry bad values, and block / 4 picks which: NaN, plus infinity,
        // minus infinity, then NaN again. The blocks between them show whether anything lingers.
        if (block % 4 == 1)
            for (auto id : sent.allIds)
                changes.add (id, 100, bad[(size_t) (block / 4) % 3]);

        // Blocks 2, 6, 10 and 14 try the same values through the controller, which must refuse
        // them and keep what it had.
        if (block % 4 == 2)
            for (auto id : sent.allIds)
            {
                const auto before = sent.controller->getParamNormalized (id);
                EXPECT_NE (sent.controller->setParamNormalized (id, bad[(size_t) (block / 4) % 3]), Steinberg::kResultOk) << id;
                EXPECT_EQ (sent.controller->getParamNormalized (id), before) << id;
            }

        // The block itself must be accepted: bad values are dropped without refusing the audio
        // they came with.
        EXPECT_EQ (sent.process (a, block * 512, 512, &changes), Steinberg::kResultOk);
        EXPECT_EQ (untouched.process (b, block * 512, 512, nullptr), Steinberg::kResultOk);
    }

    // Compares exactly. As NaN is not equal even to itself, this would also fail if both streams
    // held one at the same place.
    EXPECT_EQ (a, b);

    const auto text = sent.stateText();
    EXPECT_EQ (text, untouched.stateText());
    EXPECT_EQ (text.find ("nan"), std::string::npos) << text;
    EXPECT_EQ (text.find ("inf"), std::string::npos) << text;

    for (auto id : sent.allIds)
    {
        EXPECT_TRUE (std::isfinite (sent.controller->getParamNormalized (id))) << id;
        EXPECT_EQ (sent.controller->getParamNormalized (id), untouched.controller->getParamNormalized (id)) << id;
    }
}

namespace
{
// A host's component handler that, like Ardour 7.3's, would wait for ever on a restart
// asked for from within its own restore: it counts those, and notes the others' flags.
class RestoringHost final : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (requested, Steinberg::FUnknown::iid)
            || Steinberg::FUnknownPrivate::iidEqual (requested, Steinberg::Vst::IComponentHandler::iid))
        {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        if (restoring && std::this_thread::get_id() == restoringThread)
            ++askedWhileRestoring;
        else
            askedAfter |= flags;
        return Steinberg::kResultOk;
    }

    // The host's load of a preset: the state to the component, then to the controller.
    void restore (vst3_raw::Plugin& plugin, vst3_raw::Stream& state)
    {
        restoringThread = std::this_thread::get_id();
        restoring = true;
        state.position = 0;
        plugin.component->setState (&state);
        state.position = 0;
        plugin.controller->setComponentState (&state);
        restoring = false;
    }

    // Waits, for a plug-in's message thread far behind, until the plug-in has asked.
    bool waitForRestart()
    {
        for (int i = 0; i < 10000 && (askedAfter & Steinberg::Vst::kParamValuesChanged) == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return (askedAfter & Steinberg::Vst::kParamValuesChanged) != 0;
    }

    std::atomic<bool> restoring { false };
    std::thread::id restoringThread;
    std::atomic<int> askedWhileRestoring { 0 };
    std::atomic<Steinberg::int32> askedAfter { 0 };
};
} // namespace

TEST (Vst3Host, AStateRestoredByTheHostIsAnnouncedToItOnlyAfterTheRestore)
{
    // A saved state with "Depth" away from its default, loaded as a host loads a preset:
    // the plug-in asks the host to reread its parameters, never from within the restore,
    // and the controller then reads the restored value.
    vst3_raw::Plugin source;
    source.start (512);
    auto channels = rawProgramme (512);
    vst3_raw::Changes changes;
    changes.add (source.id ("Depth"), 0, 0.8);
    ASSERT_EQ (source.process (channels, 0, 512, &changes), Steinberg::kResultOk);
    vst3_raw::Stream state;
    ASSERT_EQ (source.component->getState (&state), Steinberg::kResultOk);

    vst3_raw::Plugin plugin;
    RestoringHost host;
    ASSERT_EQ (plugin.controller->setComponentHandler (&host), Steinberg::kResultTrue);

    for (int load = 0; load < 3; ++load)
    {
        host.askedAfter = 0;
        host.restore (plugin, state);
        EXPECT_EQ (host.askedWhileRestoring.load(), 0) << "load " << load;
        EXPECT_TRUE (host.waitForRestart()) << "load " << load;
        EXPECT_NEAR (plugin.controller->getParamNormalized (plugin.id ("Depth")), 0.8, 1e-6) << "load " << load;
    }

    plugin.controller->setComponentHandler (nullptr);
}

namespace
{
// The ID under which hosts have saved the host's bypass, in sessions and in automation:
// the framework's own, 'byps'.
constexpr Steinberg::Vst::ParamID hostBypassId = 0x62797073;

std::string text (const Steinberg::Vst::String128 s)
{
    std::string out;
    for (auto* c = s; *c != 0; ++c)
        out += (char) *c;
    return out;
}
} // namespace

TEST (Vst3Host, TheHostListsOurBypassOnceAndItsOwnAsMasterBypass)
{
    using Steinberg::Vst::ParameterInfo;
    vst3_raw::Plugin plugin;
    const auto count = plugin.controller->getParameterCount();
    ASSERT_EQ (count, (Steinberg::int32) std::size (ownParameters) + 1);

    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        ParameterInfo info {};
        ASSERT_EQ (plugin.controller->getParameterInfo (i, info), Steinberg::kResultOk) << i;
        const bool hostBypass = i == count - 1;
        EXPECT_EQ (text (info.title), hostBypass ? "Master Bypass" : ownParameters[i].name) << i;
        EXPECT_EQ ((info.flags & ParameterInfo::kIsBypass) != 0, hostBypass) << text (info.title);
        EXPECT_NE (info.flags & ParameterInfo::kCanAutomate, 0) << text (info.title);
    }

    ParameterInfo master {};
    ASSERT_EQ (plugin.controller->getParameterInfo (count - 1, master), Steinberg::kResultOk);
    EXPECT_EQ (master.id, hostBypassId);
    EXPECT_EQ (text (master.shortTitle), "Master B");
    EXPECT_EQ (master.stepCount, 1);
    EXPECT_EQ (master.defaultNormalizedValue, 0.0);

    Steinberg::Vst::String128 on {};
    ASSERT_EQ (plugin.controller->getParamStringByValue (hostBypassId, 1.0, on), Steinberg::kResultOk);
    EXPECT_EQ (text (on), "On");
}

TEST (Vst3Host, ASessionsHostBypassAutomationAndStateReachMasterBypassByItsId)
{
    // A session saved by an earlier version: Depth up, the host's bypass automated on
    // part-way through under its ID, then the state saved with it on.
    const int block = 512, length = 16 * block, on = 3 * block + 100;
    const int fade = (int) (0.01 * rate) + 1;
    const auto input = rawProgramme (length);

    auto play = [&] (vst3_raw::Plugin& plugin, bool automate) {
        auto channels = input;
        for (int start = 0; start < length; start += block)
        {
            vst3_raw::Changes changes;
            if (automate && start == 0)
                changes.add (plugin.id ("Depth"), 0, 0.9);
            if (automate && on >= start && on < start + block)
                changes.add (hostBypassId, on - start, 1.0);
            EXPECT_EQ (plugin.process (channels, start, block, &changes), Steinberg::kResultOk);
        }
        return channels;
    };

    auto passesInputFrom = [&] (const std::vector<std::vector<float>>& out, int latency, int from) {
        for (size_t c = 0; c < 2; ++c)
            for (int i = from; i < length; ++i)
                if (out[c][(size_t) i] != input[c][(size_t) (i - latency)])
                    return false;
        return true;
    };

    vst3_raw::Plugin session;
    session.start (block);
    const auto latency = (int) session.processor->getLatencySamples();
    const auto automated = play (session, true);
    EXPECT_FALSE (passesInputFrom (automated, latency, latency + fade)); // processed before
    EXPECT_TRUE (passesInputFrom (automated, latency, on + latency + fade));

    vst3_raw::Stream state;
    ASSERT_EQ (session.component->getState (&state), Steinberg::kResultOk);

    vst3_raw::Plugin reopened;
    state.position = 0;
    ASSERT_EQ (reopened.component->setState (&state), Steinberg::kResultOk);
    state.position = 0;
    reopened.controller->setComponentState (&state); // the framework's answers "not implemented"
    EXPECT_EQ (reopened.controller->getParamNormalized (hostBypassId), 1.0);
    EXPECT_EQ (reopened.controller->getParamNormalized (reopened.id ("Bypass")), 0.0);
    EXPECT_NEAR (reopened.controller->getParamNormalized (reopened.id ("Depth")), 0.9, 1e-6);

    reopened.start (block);
    // It starts as a fresh instance and fades into the bypass as on a switch.
    EXPECT_TRUE (passesInputFrom (play (reopened, false), latency, latency + fade));
}
