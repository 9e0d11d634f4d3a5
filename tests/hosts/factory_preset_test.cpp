#include "hosted_blocks.h"
#include "vst3_bundle.h"
#include "vst3_module.h"

#include "plugin/factory_presets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

// JUCE's own dispatch step; the hosts' answers to a restored state arrive as messages.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// The factory presets where hosts find them: the LV2 bundle's presets through JUCE's LV2
// hosting (lilv reads and applies them), and the VST3 preset files through JUCE's VST3
// hosting (the SDK's preset-file reader), each read back as the seven parameter values.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const juce::String stereoUri = "https://tessary.com/plugins/the-brummel";
const juce::String monoUri = stereoUri + "#mono";

struct Range
{
    const char* name;
    float minimum, maximum, defaultValue;
};

// Ours, in the host's index order.
const Range ranges[] = { { "Input Gain", -20.0f, 20.0f, 0.0f }, { "Output Gain", -20.0f, 20.0f, 0.0f }, { "Depth", -15.0f, 15.0f, 0.0f }, { "Depth EQ", 1.0f, 4.0f, 1.0f }, { "Depth EQ Switch", 0.0f, 1.0f, 1.0f }, { "IO Link Switch", 0.0f, 1.0f, 0.0f }, { "Bypass", 0.0f, 1.0f, 0.0f } };

// What a preset leaves after moveEverythingAway(): its own values over the defaults,
// "Bypass" still on, as the editor's menu leaves it.
std::map<std::string, float> expectedValues (const FactoryPreset& preset)
{
    std::map<std::string, float> values;
    for (const auto& r : ranges)
        values[r.name] = r.defaultValue;
    applyFactoryPreset (preset, [&values] (const char* id, float value) { values[id] = value; });
    values["Bypass"] = 1.0f;
    return values;
}

// Ours, in order, without the host's own bypass, which stands for lv2:enabled or for the
// VST3 host's bypass button.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    auto params = instance.getParameters();
    params.removeFirstMatchingValue (instance.getBypassParameter());
    return params;
}

// Every parameter away from both its default and any preset's value, "Bypass" on.
void moveEverythingAway (juce::AudioPluginInstance& instance)
{
    const float away[] = { -13.0f, 9.0f, -4.5f, 2.2f, 0.0f, 1.0f, 1.0f };
    for (size_t i = 0; i < std::size (ranges); ++i)
        ownParameters (instance)[(int) i]->setValueNotifyingHost ((away[i] - ranges[i].minimum) / (ranges[i].maximum - ranges[i].minimum));
}

void expectValues (juce::AudioPluginInstance& instance, const FactoryPreset& preset, const juce::String& where)
{
    auto expected = expectedValues (preset);
    for (size_t i = 0; i < std::size (ranges); ++i)
    {
        const auto& r = ranges[i];
        auto* p = ownParameters (instance)[(int) i];
        ASSERT_EQ (p->getName (100), juce::String (r.name)) << where;
        const float plain = r.minimum + p->getValue() * (r.maximum - r.minimum);
        EXPECT_NEAR (plain, expected[r.name], 1e-4f) << where << ", " << preset.name << ": " << r.name;
    }
}

// Hands the host's changes over, as the next block does, and lets the host take the
// plug-in's word that its parameters changed.
void settle (juce::AudioPluginInstance& instance)
{
    processInBlocks (instance, juce::AudioBuffer<float> (instance.getTotalNumInputChannels(), blockSize), blockSize);

    const auto end = juce::Time::getMillisecondCounter() + 50;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    processInBlocks (instance, juce::AudioBuffer<float> (instance.getTotalNumInputChannels(), blockSize), blockSize);
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::String& uri)
{
    static juce::LV2PluginFormat format;
    static const bool searched = [] {
        const auto bundles = juce::File (BRUMMEL_LV2_BINARY).getParentDirectory().getParentDirectory();
        format.searchPathsForPlugins (juce::FileSearchPath (bundles.getFullPathName()), true);
        return true;
    }();
    juce::ignoreUnused (searched);

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);
    if (found.size() != 1)
        throw std::runtime_error ("no plug-in " + uri.toStdString());

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
    if (instance == nullptr)
        throw std::runtime_error ("cannot load " + uri.toStdString() + ": " + error.toStdString());

    instance->prepareToPlay (rate, blockSize);
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    return vst3_bundle::loadPrepared (rate, blockSize);
}

const FactoryPreset* presetNamed (const juce::String& name)
{
    for (const auto& p : factoryPresets)
        if (name == p.name)
            return &p;
    return nullptr;
}

// As a host loads a preset file: the SDK's reader hands the component its state, and the
// controller too.
bool loadVst3Preset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct Loader : public juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& f) : data (f) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }

        const juce::MemoryBlock& data;
        bool loaded = false;
    } loader (file);

    instance.getExtensions (loader);
    return loader.loaded;
}

juce::File vst3PresetFile (const FactoryPreset& preset)
{
    return juce::File (BRUMMEL_VST3_PRESETS_DIR).getChildFile (juce::String (preset.name) + ".vstpreset");
}

// The class ID of the binary's audio component, as the preset files spell it.
std::string componentClassIdText()
{
    using namespace Steinberg;
    vst3_module::Module module (vst3_bundle::library());
    for (int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        PClassInfo info;
        if (module.factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::string text;
            for (auto byte : info.cid)
                text += juce::String::toHexString ((int) (unsigned char) byte).paddedLeft ('0', 2).toUpperCase().toStdString();
            return text;
        }
    }
    return {};
}
} // namespace

TEST (FactoryPresets, EveryLv2PlugInListsTheFivePresetsByName)
{
    for (const auto& uri : { stereoUri, monoUri })
    {
        auto instance = loadLv2 (uri);
        ASSERT_EQ (instance->getNumPrograms(), (int) factoryPresets.size()) << uri;

        std::set<juce::String> names, expected;
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            names.insert (instance->getProgramName (i));
        for (const auto& preset : factoryPresets)
            expected.insert (preset.name);
        EXPECT_EQ (names, expected) << uri;
    }
}

TEST (FactoryPresets, ALv2PresetSetsAllSevenValues)
{
    for (const auto& uri : { stereoUri, monoUri })
    {
        auto instance = loadLv2 (uri);

        for (int i = 0; i < instance->getNumPrograms(); ++i)
        {
            const auto* preset = presetNamed (instance->getProgramName (i));
            ASSERT_NE (preset, nullptr) << instance->getProgramName (i);

            moveEverythingAway (*instance);
            settle (*instance);
            instance->setCurrentProgram (i);
            settle (*instance);
            expectValues (*instance, *preset, uri);
        }
    }
}

TEST (FactoryPresets, Vst3PresetFilesNameTheComponentsClass)
{
    const auto classId = componentClassIdText();
    ASSERT_EQ (classId.size(), 32u);

    for (const auto& preset : factoryPresets)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (vst3PresetFile (preset).loadFileAsData (data)) << vst3PresetFile (preset).getFullPathName();
        ASSERT_GT (data.getSize(), 48u);
        EXPECT_EQ (std::string (static_cast<const char*> (data.getData()), 4), "VST3");
        EXPECT_EQ (std::string (static_cast<const char*> (data.getData()) + 8, 32), classId) << preset.name;
    }
}

TEST (FactoryPresets, AVst3PresetFileSetsAllSevenValues)
{
    auto instance = loadVst3();

    for (const auto& preset : factoryPresets)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (vst3PresetFile (preset).loadFileAsData (data));

        moveEverythingAway (*instance);
        settle (*instance);
        ASSERT_TRUE (loadVst3Preset (*instance, data)) << preset.name;
        settle (*instance);
        expectValues (*instance, preset, "VST3");
    }
}
