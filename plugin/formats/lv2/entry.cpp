// The LV2's entry points, around the framework's: the parameters as control ports
// (ports.h), the host's events filtered (events.h), the state checked (state.h), the
// host's maximum block length bounded (features.h), a mono plug-in beside the stereo one
// (bundle.h), and the framework's UI told where the processor is (ui.h).
//
// The framework's entry points are built under other names (see CMakeLists.txt), and
// so is its call of createPluginFilter, to learn which processor an instance made.

#include "plugin/formats/lv2/bundle.h"
#include "plugin/formats/lv2/description.h"
#include "plugin/formats/lv2/features.h"
#include "plugin/formats/lv2/instance.h"
#include "plugin/formats/lv2/ui.h"
#include "plugin/processor.h"

#include "lv2/state/state.h"
#include "lv2/urid/urid.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using namespace lv2_entry;

constexpr const char* recallUri = "https://lv2-extensions.juce.com/turtle_recall";

// The processor the framework made in the current thread's last instantiation.
thread_local VelariAudioProcessor* lastCreated = nullptr;

Instance& instanceOf (LV2_Handle handle)
{
    return *static_cast<Instance*> (handle);
}

// The bundle's description, written when the build runs the framework's helper.
int writeBundle (const char* libraryPath)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const juce::File library = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (libraryPath));
    const std::vector<lv2_description::Plugin> plugins {
        { stereoUri, JucePlugin_Name, stereoLayout.audioInputs, stereoLayout.audioOutputs },
        { monoUri, juce::String (JucePlugin_Name) + " (Mono)", monoLayout.audioInputs, monoLayout.audioOutputs }
    };

    return lv2_description::writeBundle (*processor, library, plugins, uiUri) ? 0 : 1;
}

template <const Layout& layout>
LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    // Without features there is no URID map or block length, which the framework requires.
    const auto* map = features != nullptr ? featureData<const LV2_URID_Map> (features, LV2_URID__map) : nullptr;
    if (map == nullptr)
        return nullptr;

    const BoundedFeatures bounded (features, *map);
    if (bounded.maxBlock == 0)
        return nullptr;

    lastCreated = nullptr;
    auto* inner = framework()->instantiate (framework(), rate, bundle, bounded.list.data());
    auto* processor = std::exchange (lastCreated, nullptr);

    if (inner == nullptr || processor == nullptr)
    {
        if (inner != nullptr)
            framework()->cleanup (inner);
        return nullptr;
    }

    if (layout.audioInputs == 1)
    {
        const auto mono = juce::AudioChannelSet::mono();
        if (! processor->setBusesLayout ({ { mono }, { mono } }))
        {
            framework()->cleanup (inner);
            return nullptr;
        }

        processor->prepareToPlay (processor->getSampleRate(), processor->getBlockSize());
    }

    return new Instance (layout, inner, *processor, bounded.maxBlock, *map);
}

void connect (LV2_Handle handle, uint32_t port, void* data)
{
    instanceOf (handle).connect (port, data);
}

void activate (LV2_Handle handle)
{
    instanceOf (handle).activate();
}

void deactivate (LV2_Handle handle)
{
    framework()->deactivate (instanceOf (handle).frameworkInstance());
}

void run (LV2_Handle handle, uint32_t samples)
{
    instanceOf (handle).run (samples);
}

void cleanup (LV2_Handle handle)
{
    auto* instance = &instanceOf (handle);
    framework()->cleanup (instance->frameworkInstance());
    delete instance;
}

LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                       const LV2_Feature* const* features)
{
    return instanceOf (handle).save (store, state, flags, features);
}

LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                          const LV2_Feature* const*)
{
    return instanceOf (handle).restore (retrieve, state);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { save, restore };
    static const struct
    {
        int (*doRecall) (const char*);
    } recall { writeBundle };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    if (std::strcmp (uri, recallUri) == 0)
        return &recall;
    return nullptr;
}
} // namespace

// The framework's LV2 code makes its processor here.
juce::AudioProcessor* JUCE_CALLTYPE brummel_lv2_createPluginFilter();
juce::AudioProcessor* JUCE_CALLTYPE brummel_lv2_createPluginFilter()
{
    auto* created = createPluginFilter();
    lastCreated = dynamic_cast<VelariAudioProcessor*> (created);
    return created;
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const auto monoUriText = monoUri.toStdString();
    static const LV2_Descriptor stereo { JucePlugin_LV2URI, instantiate<stereoLayout>, connect, activate, run, deactivate, cleanup, extensionData };
    static const LV2_Descriptor mono { monoUriText.c_str(), instantiate<monoLayout>, connect, activate, run, deactivate, cleanup, extensionData };

    switch (index)
    {
        case 0: return &stereo;
        case 1: return &mono;
        default: return nullptr;
    }
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &uiDescriptor() : nullptr;
}
