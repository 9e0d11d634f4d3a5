/*
 * Pins down what a host sees of the plug-in: its names and codes, the channel configurations and
 * parameters it lists, its delay, its bypass and its saved settings. A single simulated scan,
 * cached for the whole run, supplies the configurations from which the later tests build inserts,
 * which then process audio or are saved and reopened. A stub processor with a replaceable layout
 * test and parameters shows that the same functions derive their answers from the processor they
 * are given. Where the framework computes the same identifier, the two results are compared as
 * well.
 */
#include "host_simulation.h"
#include "plugin/host_identity.h"
#include "plugin/processor.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>

using namespace host_identity;

namespace
{
using Set = juce::AudioChannelSet;

// The smallest processor with a layout test and parameters of our choosing, to show that
// the host's view follows the processor rather than a fixed answer.
class StubProcessor : public juce::AudioProcessor
{
public:
    // Both buses start as stereo whatever the layout test says, since the test is consulted only
    // when a layout is asked about. A stub that refuses everything can therefore still be built.
    // The function must not be empty, because calling an empty std::function throws.
    explicit StubProcessor (std::function<bool (const BusesLayout&)> layoutTest)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", Set::stereo(), true)
                                    .withOutput ("Output", Set::stereo(), true)),
          accepts (std::move (layoutTest))
    {
    }

    // Not owned here: it points at a parameter already handed to the processor through
    // addParameter, which deletes it. Null means the processor has no bypass of its own.
    juce::AudioProcessorParameter* ownBypass = nullptr;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override { return accepts (layouts); }
    juce::AudioProcessorParameter* getBypassParameter() const override { return ownBypass; }

    const juce::String getName() const override { return "Stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    std::function<bool (const BusesLayout&)> accepts;
};

// The signal is always generated for 48 kHz, even when the insert runs at another rate; callers
// that use it need a signal, not a particular pitch.
juce::AudioBuffer<float> programme (int channels, int n, int offset)
{
    juce::AudioBuffer<float> b (channels, n);
    test_support::fillProgramme (b, 48000.0, offset);
    return b;
}

// The scan runs on the first call only. The result lives until the program ends, so references
// into it, such as those from configurationWith, stay valid in each test.
const host_simulation::ScanResult& scanned()
{
    static const auto result = host_simulation::scan();
    return result;
}

// Matches on the input set alone and returns the first hit, which is enough while input and output
// are the same in each offered configuration. A missing set throws, and the test framework reports
// that as a failure of the calling test.
const Configuration& configurationWith (const Set& set)
{
    for (const auto& c : scanned().configurations)
        if (c.input == set)
            return c;

    throw std::runtime_error ("no such configuration");
}

// The index counts in the host's list, which also holds the master bypass, so it must not be used
// on the processor's own parameter list. An unknown identifier gives -1, and callers that could
// meet one should check before using it.
int hostIndexOf (const host_simulation::Insert& insert, const char* identifier)
{
    const auto& list = insert.parameters();

    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].identifier == identifier)
            return (int) i;

    return -1;
}
} // namespace

TEST (HostIdentity, IsTheOneHostsAndProjectsKnow)
{
    // Every format takes these from the build (CMakeLists.txt); hosts list the plug-in
    // and find it again in saved projects by them, so they must not drift.
    struct Case
    {
        const char* what;
        std::string value, expected;
    };
    // The expected texts are written out rather than taken from the build, so a changed build
    // setting fails here. The values are held as std::string so that the contents are compared,
    // not the pointers. The stringify macro expands its argument first, which gives the category's
    // name.
    const Case cases[] = {
        { "name", pluginName, "The Brummel" },
        { "name the processor gives", VelariAudioProcessor().getName().toStdString(), "The Brummel" },
        { "description", description, "The Brummel" },
        { "manufacturer", manufacturerName, "Tessary" },
        { "effect identifier", effectIdentifier, "com.Tessary.TheBrummel" },
        { "version", versionString, "1.0.0" },
        { "category", JUCE_STRINGIFY (JucePlugin_AAXCategory), "AAX_ePlugInCategory_SoundField" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.value, c.expected) << c.what;

    EXPECT_EQ (version, versionCode (1, 0, 0));
}

// The first character lands in the highest byte: "Tsry" packs to 0x54737279. The framework's own
// big-endian reader serves as the second opinion.
TEST (HostIdentity, FourCharacterCodesAreBigEndian)
{
    struct Case
    {
        std::uint32_t packed;
        const char* text;
    };
    // The last case holds a byte above 0x7f. Where char is signed, widening it without a cast to
    // unsigned would smear ones over the upper bytes and give 0xffffffff instead of 0x010203ff.
    const Case cases[] = { { manufacturerCode, "Tsry" }, { productCode, "Tbrm" }, { settingsChunkType, "juce" }, { realtimeTypeBase, "jcaa" }, { offlineTypeBase, "jyaa" }, { fourCharCode ("\x01\x02\x03\xff"), "\x01\x02\x03\xff" } };

    for (const auto& c : cases)
        EXPECT_EQ (c.packed, (std::uint32_t) juce::ByteOrder::bigEndianInt (c.text)) << c.text;
}

TEST (HostIdentity, VersionCodeIsMajorMinorPatch)
{
    struct Case
    {
        int major, minor, patch;
        std::uint32_t code;
    };
    // Each part takes one byte, so 2.10.0 becomes 0x02, 0x0a, 0x00. The 10 shows that the parts
    // are binary numbers, not decimal digits.
    const Case cases[] = { { 1, 0, 0, 0x10000 }, { 1, 2, 3, 0x10203 }, { 0, 0, 9, 0x9 }, { 2, 10, 0, 0x20a00 } };

    for (const auto& c : cases)
        EXPECT_EQ (versionCode (c.major, c.minor, c.patch), c.code) << c.major << "." << c.minor << "." << c.patch;

    // The version exists both as text and as a number; taking the text apart and packing it again
    // catches a change made to only one of them.
    const auto parts = juce::StringArray::fromTokens (versionString, ".", "");
    ASSERT_EQ (parts.size(), 3);
    EXPECT_EQ (versionCode (parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue()), version);
}

TEST (HostIdentity, StemFormatIndices)
{
    // A disabled bus has the valid index 0, while -1 means that the set has no index at all, so
    // the two must not be confused.
    EXPECT_EQ (stemFormatIndex (Set::disabled()), 0);
    EXPECT_EQ (stemFormatIndex (Set::mono()), 1);
    EXPECT_EQ (stemFormatIndex (Set::stereo()), 2);
    EXPECT_EQ (stemFormatIndex (Set::create5point1()), 7);
    EXPECT_EQ (stemFormatIndex (Set::discreteChannels (3)), -1);
}

TEST (HostIdentity, ScanOffersExactlyMonoAndStereo)
{
    struct Expected
    {
        Set set;
        std::uint32_t realtime, offline;
    };
    // The indices of the input and output formats show up in the two low bytes, counted from 'a'
    // (0x61). Mono has index 1, so "jcaa", 0x6A636161, becomes 0x6A636262; stereo has index 2 and
    // gives 0x6A636363. The offline types differ only in the second byte, 'y' instead of 'c'.
    const Expected expected[] = { { Set::mono(), 0x6A636262, 0x6A796262 }, { Set::stereo(), 0x6A636363, 0x6A796363 } };

    const auto& offered = scanned().configurations;
    // This has to be an ASSERT: the loop below indexes both lists by the same counter and would
    // run past the end of the shorter one.
    ASSERT_EQ (offered.size(), std::size (expected));

    VelariAudioProcessor reference;

    for (size_t i = 0; i < offered.size(); ++i)
    {
        EXPECT_EQ (offered[i].input, expected[i].set);
        EXPECT_EQ (offered[i].output, expected[i].set);
        EXPECT_EQ (offered[i].realtimeType, expected[i].realtime);
        EXPECT_EQ (offered[i].offlineType, expected[i].offline);

        // The framework computes the same identifiers for its own AAX wrapper.
        EXPECT_EQ (offered[i].realtimeType, (std::uint32_t) reference.getAAXPluginIDForMainBusConfig (expected[i].set, expected[i].set, false));
        EXPECT_EQ (offered[i].offlineType, (std::uint32_t) reference.getAAXPluginIDForMainBusConfig (expected[i].set, expected[i].set, true));
    }
}

// The expected pairs are also a statement about order: the input varies slowest and stereo comes
// before 5.1. Two accepted sets on each side give 2 x 2 = 4 configurations, and a layout test that
// refuses everything gives an empty list, even though the stub itself was built with stereo buses.
TEST (HostIdentity, ConfigurationsFollowTheLayoutTest)
{
    struct Case
    {
        const char* what;
        std::function<bool (const juce::AudioProcessor::BusesLayout&)> test;
        std::vector<std::pair<Set, Set>> offered;
    };
    const Case cases[] = {
        { "nothing", [] (const auto&) { return false; }, {} },
        { "mono to stereo only",
          [] (const auto& l) { return l.getMainInputChannelSet() == Set::mono() && l.getMainOutputChannelSet() == Set::stereo(); },
          { { Set::mono(), Set::stereo() } } },
        { "5.1 and stereo, both ways",
          [] (const auto& l) {
              auto ok = [] (const Set& s) { return s == Set::stereo() || s == Set::create5point1(); };
              return ok (l.getMainInputChannelSet()) && ok (l.getMainOutputChannelSet());
          },
          { { Set::stereo(), Set::stereo() }, { Set::stereo(), Set::create5point1() }, { Set::create5point1(), Set::stereo() }, { Set::create5point1(), Set::create5point1() } } },
    };

    for (const auto& c : cases)
    {
        StubProcessor stub (c.test);
        const auto offered = configurations (stub);
        ASSERT_EQ (offered.size(), c.offered.size()) << c.what;

        for (size_t i = 0; i < offered.size(); ++i)
        {
            EXPECT_EQ (offered[i].input, c.offered[i].first) << c.what;
            EXPECT_EQ (offered[i].output, c.offered[i].second) << c.what;
            EXPECT_EQ (offered[i].realtimeType,
                       typeIdentifier (realtimeTypeBase, stemFormatIndex (offered[i].input), stemFormatIndex (offered[i].output)));
            // The base and the indices above come from the code under test, so the framework's
            // figure is the independent check, including for pairs whose input and output differ.
            EXPECT_EQ (offered[i].realtimeType, (std::uint32_t) stub.getAAXPluginIDForMainBusConfig (offered[i].input, offered[i].output, false));
            EXPECT_EQ (offered[i].offlineType, (std::uint32_t) stub.getAAXPluginIDForMainBusConfig (offered[i].input, offered[i].output, true));
        }
    }
}

TEST (HostIdentity, HostListsSevenParametersThenMasterBypass)
{
    struct Expected
    {
        const char* identifier;
        const char* shortName;
        float plainDefault;
        int steps;
        bool discrete;
    };
    // 0.01 dB over 40 dB would be 4001 steps; the host gets at most 2048.
    const Expected expected[] = { { "Input Gain", "Inpu", 0.0f, 2048, false }, { "Output Gain", "Outp", 0.0f, 2048, false }, { "Depth", "Dept", 0.0f, 301, false }, { "Depth EQ", "Dept", 1.0f, 31, false }, { "Depth EQ Switch", "Dept", 1.0f, 2, true }, { "IO Link Switch", "IO L", 0.0f, 2, true }, { "Bypass", "Bypa", 0.0f, 2, true }, { "MasterBypassID", "Mast", 0.0f, 2, true } };

    VelariAudioProcessor processor;
    const auto& listed = scanned().parameters;
    ASSERT_EQ (listed.size(), std::size (expected));

    for (size_t i = 0; i < listed.size(); ++i)
    {
        const auto& e = expected[i];
        // The master bypass comes last and belongs to the host's side: it is not looked up in the
        // processor's parameter tree, and its displayed name differs from its identifier.
        const bool isMaster = i == listed.size() - 1;
        EXPECT_EQ (listed[i].identifier, e.identifier);
        EXPECT_EQ (listed[i].name, isMaster ? juce::String (masterBypassName) : juce::String (e.identifier));
        EXPECT_EQ (listed[i].shortName, e.shortName) << e.identifier;
        EXPECT_EQ (listed[i].numSteps, e.steps) << e.identifier;
        EXPECT_EQ (listed[i].discrete, e.discrete) << e.identifier;
        EXPECT_TRUE (listed[i].automatable) << e.identifier;

        if (! isMaster)
        {
            auto* parameter = processor.valueTreeState.getParameter (e.identifier);
            ASSERT_NE (parameter, nullptr) << e.identifier;
            // The host holds defaults as normalised values from 0 to 1, so they are converted back
            // to plain units before the comparison.
            EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (listed[i].defaultValue), e.plainDefault) << e.identifier;
        }
        else
        {
            EXPECT_EQ (listed[i].defaultValue, 0.0f);
        }
    }
}

TEST (HostIdentity, ParameterNamesStepsAndBypassFollowTheProcessor)
{
    const juce::String longName = "An Unusually Long Parameter Name Of Forty";
    // Without a name over the limit, the check on shortening below would pass without testing
    // anything.
    ASSERT_GT (longName.length(), maxNameLength);

    struct Case
    {
        const char* what;
        bool namesOwnBypass;
    };

    for (const auto& c : { Case { "no bypass of its own", false }, Case { "its own bypass", true } })
    {
        StubProcessor stub ([] (const auto&) { return true; });
        // One step of 0.0001 over a range of 1 would make 10001 values, well over the limit, so
        // the host must see maxSteps.
        auto* fine = new juce::AudioParameterFloat (juce::ParameterID { "fine", 1 }, longName,
                                                    juce::NormalisableRange<float> (0.0f, 1.0f, 0.0001f), 0.25f);
        // A range of 10 in steps of 0.5 has 20 intervals and so 21 values, both ends counted.
        auto* coarse = new juce::AudioParameterFloat (juce::ParameterID { "coarse", 1 }, "Coarse",
                                                      juce::NormalisableRange<float> (0.0f, 10.0f, 0.5f), 0.0f);
        // The default is index 2 of 0 to 2, which normalises to 2 / 2 = 1.0; the three choices are
        // three discrete steps.
        auto* mode = new juce::AudioParameterChoice (juce::ParameterID { "mode", 1 }, "Mode", juce::StringArray { "A", "B", "C" }, 2);
        auto* off = new juce::AudioParameterBool (juce::ParameterID { "off", 1 }, "Off", false);
        stub.addParameter (fine);
        stub.addParameter (coarse);
        stub.addParameter (mode);
        stub.addParameter (off);
        stub.ownBypass = c.namesOwnBypass ? off : nullptr;

        const auto hostBypass = makeMasterBypass();
        const auto listed = hostParameters (stub, *hostBypass);
        // Four parameters plus the master bypass make five. When the processor names "off" as its
        // bypass, the master bypass stands in for it and the list stays at four, so the switch
        // does not appear twice.
        ASSERT_EQ (listed.size(), c.namesOwnBypass ? 4u : 5u) << c.what;

        EXPECT_EQ (listed[0].name, longName.substring (0, maxNameLength));
        EXPECT_EQ (listed[0].shortName, "An U");
        EXPECT_EQ (listed[0].numSteps, maxSteps);
        EXPECT_FLOAT_EQ (listed[0].defaultValue, 0.25f);
        EXPECT_FALSE (listed[0].discrete);

        EXPECT_EQ (listed[1].numSteps, 21);
        EXPECT_FALSE (listed[1].discrete);

        EXPECT_EQ (listed[2].numSteps, 3);
        EXPECT_TRUE (listed[2].discrete);
        EXPECT_FLOAT_EQ (listed[2].defaultValue, 1.0f);

        // The host ties its bypass to the processor's switch when there is one.
        EXPECT_EQ (listed[3].identifier, c.namesOwnBypass ? juce::String (masterBypassIdentifier) : juce::String ("off"));
        EXPECT_EQ (listed.back().identifier, masterBypassIdentifier);
        EXPECT_EQ (listed.back().name, c.namesOwnBypass ? juce::String ("Off") : juce::String (masterBypassName));
    }
}

TEST (HostIdentity, ReportsTheWholeDelayAtEveryRate)
{
    for (const auto& configuration : scanned().configurations)
    {
        for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            // A new insert for each rate keeps the delay of the previous rate out of the result.
            // One block is processed before the delay is read, so the figure is the one in force
            // while audio runs.
            host_simulation::Insert insert (configuration, rate, 256);
            auto buffer = programme (configuration.input.size(), 256, 0);
            insert.process (buffer);
            auto& processor = dynamic_cast<VelariAudioProcessor&> (insert.processor());
            EXPECT_EQ (insert.processor().getLatencySamples(), processor.getEngine().getLatencySamples()) << rate;
            // Only the internal rate itself needs no conversion, and so no delay.
            EXPECT_EQ (insert.processor().getLatencySamples() == 0, rate == 192000.0) << rate;
            EXPECT_EQ (insert.processor().getTailLengthSeconds(), 0.0) << rate;
        }
    }
}

TEST (HostIdentity, HostBypassPassesAudioAndLeavesOurBypassAlone)
{
    constexpr int block = 480;

    for (const auto& configuration : scanned().configurations)
    {
        const auto channels = configuration.input.size();
        host_simulation::Insert insert (configuration, 48000.0, block);
        auto& processor = dynamic_cast<VelariAudioProcessor&> (insert.processor());
        const int depth = hostIndexOf (insert, "Depth");
        const int ownBypass = hostIndexOf (insert, "Bypass");
        ASSERT_GE (depth, 0);
        ASSERT_GE (ownBypass, 0);
        // A normalised value, far from the default of 0, so that processing visibly alters the
        // signal.
        insert.setParameter (depth, 0.85f);

        // Both bypasses give the input delayed by the plug-in's latency, once their fade
        // of one block (10 ms) is over.
        const int latency = insert.processor().getLatencySamples();
        // Room for 64 blocks, of which each configuration uses 14. Input is cut from this one
        // stream so that the output can be compared with samples from earlier blocks.
        juce::AudioBuffer<float> stream (channels, 64 * block);
        test_support::fillProgramme (stream, 48000.0, 0);
        int offset = 0;
        auto run = [&] {
            juce::AudioBuffer<float> in (channels, block);
            for (int c = 0; c < channels; ++c)
                in.copyFrom (c, 0, stream, c, offset, block);
            auto out = in;
            insert.process (out);
            offset += block;
            return std::make_pair (in, out);
        };
        // Judges the block that has just run, so it must be called before the next run, which
        // moves the offset on. After the fifth run the offset is 2400, and output sample 0 is
        // compared with stream sample 1920 - latency. The comparison is exact: a bypass that
        // rounds or scales would fail.
        auto isDelayedInput = [&] (const juce::AudioBuffer<float>& out) {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block; ++i)
                    if (out.getSample (c, i) != stream.getSample (c, offset - block + i - latency))
                        return false;
            return true;
        };

        // Four blocks put 1920 samples behind the one examined next, so looking back by the
        // latency stays inside the stream as long as the latency is no longer than that.
        for (int i = 0; i < 4; ++i)
            run();

        // Processing changes the signal, so "delayed input" below means the engine stayed out.
        const auto [processedIn, processedOut] = run();
        ASSERT_FALSE (isDelayedInput (processedOut));

        insert.setHostBypass (true);
        // This block holds the fade into bypass and is neither delayed input nor fully processed,
        // so its output is not examined.
        run();

        // Taken after the fade, when the engine should no longer run. The meters must then keep
        // exactly these values, although audio still passes through.
        std::vector<float> metersBefore;
        for (int i = 0; i < processor.getMeterLevels().size(); ++i)
            metersBefore.push_back (processor.getMeterLevels()[i]);

        for (int i = 0; i < 3; ++i)
        {
            const auto [in, out] = run();
            EXPECT_TRUE (isDelayedInput (out)) << channels << " channels, block " << i;
        }

        // Read through the host's list and through the processor's own state, since the host's
        // bypass must not move the plug-in's switch in either place.
        EXPECT_EQ (insert.getParameter (ownBypass), 0.0f);
        EXPECT_EQ (processor.valueTreeState.getRawParameterValue ("Bypass")->load(), 0.0f);

        for (size_t i = 0; i < metersBefore.size(); ++i)
            EXPECT_EQ (processor.getMeterLevels()[(int) i], metersBefore[i]) << "meter " << i;

        // One bypass is released and the other engaged with no block between them. The loop below
        // judges the very first block, so the change must go straight from one to the other
        // without letting processed sound through.
        insert.setHostBypass (false);
        insert.setParameter (ownBypass, 1.0f);

        for (int i = 0; i < 3; ++i)
        {
            const auto [in, out] = run();
            EXPECT_TRUE (isDelayedInput (out)) << channels << " channels, block " << i;
        }

        EXPECT_FALSE (insert.isHostBypassed());
        EXPECT_EQ (insert.getParameter (hostIndexOf (insert, masterBypassIdentifier)), 0.0f);

        insert.setParameter (ownBypass, 0.0f);
        // The fade out of bypass takes this block; only the next one shows whether processing has
        // resumed.
        run();
        const auto [resumedIn, resumedOut] = run();
        EXPECT_FALSE (isDelayedInput (resumedOut));
    }
}

TEST (HostIdentity, StereoProjectReopensWithAllSevenValues)
{
    // Every value away from its default and off the middle of its range.
    const std::pair<const char*, float> values[] = { { "Input Gain", -7.5f }, { "Output Gain", 3.25f }, { "Depth", 11.3f }, { "Depth EQ", 3.4f }, { "Depth EQ Switch", 0.0f }, { "IO Link Switch", 1.0f }, { "Bypass", 1.0f } };

    host_simulation::Project project;
    std::vector<float> saved;
    {
        host_simulation::Insert insert (configurationWith (Set::stereo()), 48000.0, 512);
        auto& processor = dynamic_cast<VelariAudioProcessor&> (insert.processor());

        for (const auto& [id, plain] : values)
        {
            auto* parameter = processor.valueTreeState.getParameter (id);
            // A value equal to its default would look restored even if nothing had been read back.
            ASSERT_NE (parameter->convertTo0to1 (plain), parameter->getDefaultValue()) << id;
            insert.setParameter (hostIndexOf (insert, id), parameter->convertTo0to1 (plain));
        }

        // A separate loop, run after all values are set, records what the host finally holds,
        // including any rounding to a parameter's steps.
        for (const auto& [id, plain] : values)
            saved.push_back (insert.getParameter (hostIndexOf (insert, id)));

        project = host_simulation::save (insert);
    }

    EXPECT_EQ (project.componentType, 0x6A636363u);
    EXPECT_EQ (project.settings.type, settingsChunkType);

    auto reopened = host_simulation::reopen (project, 48000.0, 512);
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->configuration().input, Set::stereo());
    EXPECT_EQ (reopened->processor().getMainBusNumInputChannels(), 2);

    auto& processor = dynamic_cast<VelariAudioProcessor&> (reopened->processor());

    for (size_t i = 0; i < std::size (values); ++i)
    {
        const auto [id, plain] = values[i];
        // The host's normalised values must come back bit for bit. The plain values below get a
        // small tolerance, because converting to the normalised range and back can round.
        EXPECT_EQ (reopened->getParameter (hostIndexOf (*reopened, id)), saved[i]) << id;
        EXPECT_NEAR (processor.valueTreeState.getRawParameterValue (id)->load(), plain, 1e-4f) << id;
    }
}

TEST (HostIdentity, ChunkOfAnotherTypeIsNotRestored)
{
    host_simulation::Insert source (configurationWith (Set::stereo()), 48000.0, 512);
    source.setParameter (hostIndexOf (source, "Depth"), 1.0f);
    // Only the type of this chunk is changed below, never its contents. The refusal followed by
    // success with the same data shows that the type alone decides, and that a refused chunk
    // leaves the target's depth as it was.
    auto chunk = saveSettings (source.processor());

    host_simulation::Insert target (configurationWith (Set::stereo()), 48000.0, 512);
    const int depth = hostIndexOf (target, "Depth");
    const auto before = target.getParameter (depth);

    chunk.type = fourCharCode ("Tbrm");
    EXPECT_FALSE (restoreSettings (target.processor(), chunk));
    EXPECT_EQ (target.getParameter (depth), before);

    chunk.type = settingsChunkType;
    EXPECT_TRUE (restoreSettings (target.processor(), chunk));
    EXPECT_EQ (target.getParameter (depth), 1.0f);
}

TEST (HostIdentity, ProjectWithAnUnknownComponentDoesNotOpen)
{
    host_simulation::Project project;
    // Indices 1 and 2 give 0x6A636263, a well-formed identifier that no scanned configuration
    // carries. Reopening must answer with null rather than settle for the nearest configuration.
    project.componentType = typeIdentifier (realtimeTypeBase, 1, 2); // mono to stereo is never offered
    EXPECT_EQ (host_simulation::reopen (project, 48000.0, 512), nullptr);
}
