#include "hosted_blocks.h"
#include "lv2_format_under_test.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

// Xlib's macros that clash with the test framework's names.
#undef None
#undef Bool
#undef Status

#include <cmath>

// The built LV2 bundle through JUCE's own LV2 hosting, which reads parameters from
// control ports only: what it finds in the bundle, the values it reads on loading and
// after a restored state, and the mono plug-in's sound.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const juce::String stereoUri = "https://tessary.com/plugins/the-brummel";
const juce::String monoUri = stereoUri + "#mono";

struct Expected
{
    const char* name;
    float defaultValue, minimum, maximum;
    bool isSwitch;
};

const Expected parameters[] = { { "Input Gain", 0.0f, -20.0f, 20.0f, false }, { "Output Gain", 0.0f, -20.0f, 20.0f, false }, { "Depth", 0.0f, -15.0f, 15.0f, false }, { "Depth EQ", 1.0f, 1.0f, 4.0f, false }, { "Depth EQ Switch", 1.0f, 0.0f, 1.0f, true }, { "IO Link Switch", 0.0f, 0.0f, 1.0f, true }, { "Bypass", 0.0f, 0.0f, 1.0f, true } };

juce::LV2PluginFormat& format()
{
    // The build tree's bundle, met before any installed copy.
    static auto* f = makeLv2FormatFor ({ juce::File (BRUMMEL_LV2_BINARY).getParentDirectory() }).release();
    return *f;
}

juce::PluginDescription describe (const juce::String& uri)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format().findAllTypesForFile (found, uri);

    if (found.size() != 1)
        throw std::runtime_error ("no plug-in " + uri.toStdString());

    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& uri = stereoUri)
{
    juce::String error;
    auto instance = format().createInstanceFromDescription (describe (uri), rate, blockSize, error);

    if (instance == nullptr)
        throw std::runtime_error ("cannot load " + uri.toStdString() + ": " + error.toStdString());

    instance->prepareToPlay (rate, blockSize);
    return instance;
}

// Ours, without the host's own bypass, which stands for the plug-in's lv2:enabled port.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    auto params = instance.getParameters();
    params.removeFirstMatchingValue (instance.getBypassParameter());
    return params;
}

float plain (juce::AudioProcessorParameter& p, const Expected& e)
{
    return e.minimum + p.getValue() * (e.maximum - e.minimum);
}

juce::AudioBuffer<float> run (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
{
    return processInBlocks (instance, input, blockSize);
}

juce::AudioBuffer<float> programme (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            b.setSample (c, i, (float) (0.25 * std::sin (2.0 * M_PI * 220.0 * t) + 0.15 * std::sin (2.0 * M_PI * 1250.0 * t) + 0.1 * std::exp (-30.0 * std::fmod (t, 0.25)) * std::sin (2.0 * M_PI * 2300.0 * t)));
        }
    return b;
}

// Hands the host's parameter changes over, as the next block does.
void settle (juce::AudioPluginInstance& instance)
{
    run (instance, juce::AudioBuffer<float> (2, blockSize));
}

std::vector<float> valuesOf (const juce::Array<juce::AudioProcessorParameter*>& params)
{
    std::vector<float> values;
    for (auto* p : params)
        values.push_back (p->getValue());
    return values;
}

void setRandomly (const juce::Array<juce::AudioProcessorParameter*>& params, juce::Random& random)
{
    for (auto* p : params)
        p->setValueNotifyingHost (random.nextFloat());
}
} // namespace

// JUCE's own dispatch helper; the build leaves out runDispatchLoopUntil along with modal loops.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

TEST (Lv2Host, TheBundleHoldsAStereoAndAMonoPlugIn)
{
    const auto stereo = describe (stereoUri);
    EXPECT_EQ (stereo.name, "The Brummel");
    EXPECT_EQ (stereo.manufacturerName, "Tessary");
    EXPECT_EQ (stereo.numInputChannels, 2);
    EXPECT_EQ (stereo.numOutputChannels, 2);

    const auto mono = describe (monoUri);
    EXPECT_EQ (mono.name, "The Brummel (Mono)");
    EXPECT_EQ (mono.numInputChannels, 1);
    EXPECT_EQ (mono.numOutputChannels, 1);
}

TEST (Lv2Host, EveryParameterReadsItsDefaultOnLoading)
{
    for (const auto& uri : { stereoUri, monoUri })
    {
        auto instance = load (uri);
        ASSERT_NE (instance->getBypassParameter(), nullptr) << uri;
        ASSERT_EQ (ownParameters (*instance).size(), (int) std::size (parameters)) << uri;

        for (const auto& e : parameters)
        {
            auto& p = parameter (*instance, e.name);
            EXPECT_NEAR (plain (p, e), e.defaultValue, 1e-5f) << uri << " " << e.name;
            EXPECT_NEAR (p.getDefaultValue() * (e.maximum - e.minimum) + e.minimum, e.defaultValue, 1e-5f) << uri << " " << e.name;
            EXPECT_EQ (p.isBoolean(), e.isSwitch) << uri << " " << e.name;
        }
    }
}

TEST (Lv2Host, ParametersReadBackAfterAStateRestoredOverOtherValues)
{
    auto instance = load();
    const auto params = ownParameters (*instance);
    juce::Random random (11);

    for (int round = 0; round < 4; ++round)
    {
        for (auto* p : params)
            p->setValueNotifyingHost (random.nextFloat());
        settle (*instance);

        std::vector<float> saved;
        for (auto* p : params)
            saved.push_back (p->getValue());

        juce::MemoryBlock state;
        instance->getStateInformation (state);

        for (auto* p : params)
            p->setValueNotifyingHost (random.nextFloat());
        settle (*instance);

        instance->setStateInformation (state.getData(), (int) state.getSize());
        settle (*instance);

        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            EXPECT_NEAR (p->getValue(), saved[(size_t) i], 1e-6f) << "round " << round << ", " << p->getName (100);
        }
    }
}

TEST (Lv2Host, ParametersSetByTheHostReachTheSoundAndAFreshInstance)
{
    const auto input = programme (2, 32 * blockSize);
    juce::MemoryBlock state;
    juce::AudioBuffer<float> changed;
    {
        auto instance = load();
        const auto plainOut = run (*instance, input);

        parameter (*instance, "Depth").setValueNotifyingHost (0.9f);
        parameter (*instance, "Output Gain").setValueNotifyingHost (0.25f); // -10 dB
        changed = run (*instance, input);

        double a = 0.0, b = 0.0;
        for (int i = 16 * blockSize; i < input.getNumSamples(); ++i)
            a += juce::square (plainOut.getSample (0, i)), b += juce::square (changed.getSample (0, i));
        EXPECT_LT (b, 0.5 * a);

        instance->getStateInformation (state);
    }

    auto fresh = load();
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    settle (*fresh);
    EXPECT_NEAR (parameter (*fresh, "Depth").getValue(), 0.9f, 1e-5f);
    EXPECT_NEAR (parameter (*fresh, "Output Gain").getValue(), 0.25f, 1e-5f);
}

TEST (Lv2Host, TheMonoPlugInSoundsAsTheStereoOneWithBothInputsTheSame)
{
    // The network's first output for a centred source is the mono sound.
    auto mono = load (monoUri);
    auto stereo = load (stereoUri);
    ASSERT_EQ (mono->getTotalNumInputChannels(), 1);
    ASSERT_EQ (mono->getTotalNumOutputChannels(), 1);

    for (auto* instance : { mono.get(), stereo.get() })
        parameter (*instance, "Depth").setValueNotifyingHost (0.8f);

    const auto one = programme (1, 24 * blockSize);
    const auto two = programme (2, 24 * blockSize);
    const auto m = run (*mono, one);
    const auto s = run (*stereo, two);

    double energy = 0.0, worst = 0.0;
    for (int i = 0; i < one.getNumSamples(); ++i)
    {
        energy += juce::square (m.getSample (0, i));
        worst = juce::jmax (worst, (double) std::abs (m.getSample (0, i) - s.getSample (0, i)));
    }

    EXPECT_GT (energy / one.getNumSamples(), 1e-3);
    EXPECT_LT (worst, 1e-6);
}

TEST (Lv2Host, ARestoredStateReadsBackWhicheverOrderTheHostMovesParametersIn)
{
    // The host's parameters are its control ports, which it hands over with the next
    // block. Moved before the restore, with or without a block in between, they give way
    // to the state; moved after it, they are the host's new values.
    enum class Order
    {
        movedAndProcessedThenRestored,
        movedThenRestored,
        restoredThenMoved
    };

    for (auto order : { Order::movedAndProcessedThenRestored, Order::movedThenRestored, Order::restoredThenMoved })
    {
        SCOPED_TRACE ((int) order);
        auto instance = load();
        const auto params = ownParameters (*instance);
        juce::Random random (23 + (int) order);

        setRandomly (params, random);
        settle (*instance);
        const auto saved = valuesOf (params);
        juce::MemoryBlock state;
        instance->getStateInformation (state);

        if (order != Order::restoredThenMoved)
        {
            setRandomly (params, random);
            if (order == Order::movedAndProcessedThenRestored)
                settle (*instance);
        }

        instance->setStateInformation (state.getData(), (int) state.getSize());
        auto expected = saved;

        if (order == Order::restoredThenMoved)
        {
            setRandomly (params, random);
            expected = valuesOf (params);
        }

        for (int block = 0; block < 3; ++block)
        {
            settle (*instance);
            const auto read = valuesOf (params);

            for (size_t i = 0; i < read.size(); ++i)
                EXPECT_NEAR (read[i], expected[i], 1e-6f) << "block " << block << ", " << params[(int) i]->getName (100);
        }

        // The plug-in's own state agrees with what the host reads.
        juce::MemoryBlock again;
        instance->getStateInformation (again);
        auto fresh = load();
        fresh->setStateInformation (again.getData(), (int) again.getSize());
        settle (*fresh);
        const auto reloaded = valuesOf (ownParameters (*fresh));
        for (size_t i = 0; i < reloaded.size(); ++i)
            EXPECT_NEAR (reloaded[i], expected[i], 1e-6f) << params[(int) i]->getName (100);
    }
}

TEST (Lv2Host, WithTheEditorOpenTheHostsChangesAreNotUndone)
{
    // As a validator automates the parameters with the editor open: the host sets values
    // between blocks and shows them to the editor, which must not hand the processor's
    // older values back to the host.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    // A host's toolkit takes X errors in its stride: without a window manager the editor
    // sets properties whose names the server does not know.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    auto instance = load();
    const auto params = ownParameters (*instance);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    const auto pump = [] (int milliseconds) {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    };

    juce::Random random (5);
    for (int round = 0; round < 5; ++round)
    {
        setRandomly (params, random);
        parameter (*instance, "IO Link Switch").setValueNotifyingHost (0.0f); // the link would move the other gain
        const auto set = valuesOf (params);
        pump (150); // the editor sees the host's values and idles

        for (int block = 0; block < 3; ++block)
        {
            settle (*instance);
            pump (50);
        }

        // As the plug-in holds them, snapped to each parameter's step (0.01 dB, 0.1, on or off).
        const float halfSteps[] = { 0.005f / 40.0f, 0.005f / 40.0f, 0.05f / 30.0f, 0.05f / 3.0f, 0.5f, 0.5f, 0.5f };
        const auto read = valuesOf (params);
        for (size_t i = 0; i < read.size(); ++i)
        {
            const auto what = "round " + std::to_string (round) + ", " + params[(int) i]->getName (100).toStdString();
            if (halfSteps[i] == 0.5f)
                EXPECT_EQ (read[i] >= 0.5f, set[i] >= 0.5f) << what;
            else
                EXPECT_NEAR (read[i], set[i], halfSteps[i] * 1.001f) << what;
        }
    }

    editor.reset();
}
