// The LV2's entry points, around the framework's. The framework's LV2 plug-in tells a
// host its parameters only as patch properties on an atom port, and only when they
// change; a host that keeps its own controls for them (Ardour 7.3 does) never learns a
// value and shows 0 for all of them, loaded or reopened, with the switches as 0..1
// dials. So the plug-in is offered with a control port per parameter, which every
// host reads: the default, the range, dB on the gains, the switches as toggles.
//
// The ports drive the parameters. A value a host writes reaches the processor before
// the block it arrives with; after a restored state the processor keeps the state's
// values and takes the ports as they stand, as a host restores both; the editor writes
// what it changes back to the ports through the UI, so the host's controls follow it.
//
// A second plug-in in the same bundle, "The Brummel (Mono)", has one input and one
// output: a host gives a stereo plug-in on a mono track silence on the second input,
// which is not how the mono source sounds.
//
// The framework's entry points are built under other names (see CMakeLists.txt), and
// so is its call of createPluginFilter, to learn which processor an instance made.

#include "plugin/lv2_description.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "lv2/core/lv2.h"
#include "lv2/instance-access/instance-access.h"
#include "lv2/options/options.h"
#include "lv2/state/state.h"
#include "lv2/ui/ui.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

extern "C" const LV2_Descriptor* brummel_framework_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* brummel_framework_lv2ui_descriptor (uint32_t index);

namespace
{
constexpr const char* recallUri = "https://lv2-extensions.juce.com/turtle_recall";
const juce::String stereoUri = JucePlugin_LV2URI;
const juce::String monoUri = stereoUri + "#mono";
const juce::String uiUri = stereoUri + ":UI";

// The processor the framework made in the current thread's last instantiation.
thread_local juce::AudioProcessor* lastCreated = nullptr;

// The framework's ports in its own order, then ours, one per parameter.
struct Layout
{
    int audioInputs, audioOutputs;

    int frameworkPorts() const noexcept { return audioInputs + audioOutputs + 5; }

    // The framework's index of one of our ports below frameworkPorts(); the framework
    // always has two audio inputs and two outputs.
    int frameworkIndex (int port) const noexcept
    {
        if (port < audioInputs)
            return port;
        if (port < audioInputs + audioOutputs)
            return 2 + port - audioInputs;
        return 4 + port - audioInputs - audioOutputs;
    }
};

const Layout stereoLayout { 2, 2 };
const Layout monoLayout { 1, 1 };

const LV2_Descriptor* framework() { return brummel_framework_lv2_descriptor (0); }
const LV2UI_Descriptor* frameworkUi() { return brummel_framework_lv2ui_descriptor (0); }

constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

bool same (float a, float b) { return a == b || (std::isnan (a) && std::isnan (b)); }

juce::RangedAudioParameter* ranged (juce::AudioProcessor& processor, size_t index)
{
    return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) index]);
}

struct Instance
{
    Instance (const Layout& l, LV2_Handle frameworkInstance, juce::AudioProcessor& p)
        : layout (l), inner (frameworkInstance), processor (p), ports ((size_t) p.getParameters().size(), nullptr),
          seen (ports.size(), unknown), echoes (ports.size())
    {
        for (auto& e : echoes)
            e = unknown;
    }

    void takePorts() noexcept
    {
        const bool adopt = adoptPorts.exchange (false);

        for (size_t i = 0; i < ports.size(); ++i)
        {
            if (ports[i] == nullptr || same (*ports[i], seen[i]))
                continue;

            const float value = seen[i] = *ports[i];

            // The editor's own change coming back from the host is nothing new.
            if (adopt || same (value, echoes[i].exchange (unknown)))
                continue;

            if (auto* parameter = ranged (processor, i); parameter != nullptr && std::isfinite (value))
            {
                const auto normalised = parameter->convertTo0to1 (parameter->getNormalisableRange().getRange().clipValue (value));
                if (normalised != parameter->getValue())
                    parameter->setValueNotifyingHost (normalised);
            }
        }
    }

    const Layout& layout;
    LV2_Handle inner;
    juce::AudioProcessor& processor;
    std::vector<const float*> ports;
    std::vector<float> seen;
    std::vector<std::atomic<float>> echoes;
    std::atomic<bool> adoptPorts { false };
};

const LV2_State_Interface* frameworkState()
{
    return static_cast<const LV2_State_Interface*> (framework()->extension_data (LV2_STATE__interface));
}

LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                       const LV2_Feature* const* features)
{
    return frameworkState()->save (static_cast<Instance*> (handle)->inner, store, state, flags, features);
}

LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                          const LV2_Feature* const* features)
{
    auto* instance = static_cast<Instance*> (handle);
    const auto result = frameworkState()->restore (instance->inner, retrieve, state, flags, features);

    // A preset of port values alone leaves the state as it is, and the ports rule.
    if (result == LV2_STATE_SUCCESS)
        instance->adoptPorts = true;

    return result;
}

//==============================================================================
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

//==============================================================================
// The plug-in.

template <const Layout& layout>
LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    lastCreated = nullptr;
    auto* inner = framework()->instantiate (framework(), rate, bundle, features);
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

    return new Instance (layout, inner, *processor);
}

void connect (LV2_Handle handle, uint32_t port, void* data)
{
    auto* instance = static_cast<Instance*> (handle);
    const int frameworkPorts = instance->layout.frameworkPorts();

    if ((int) port < frameworkPorts)
        framework()->connect_port (instance->inner, (uint32_t) instance->layout.frameworkIndex ((int) port), data);
    else if ((size_t) port - (size_t) frameworkPorts < instance->ports.size())
        instance->ports[(size_t) port - (size_t) frameworkPorts] = static_cast<const float*> (data);
}

void activate (LV2_Handle handle) { framework()->activate (static_cast<Instance*> (handle)->inner); }
void deactivate (LV2_Handle handle) { framework()->deactivate (static_cast<Instance*> (handle)->inner); }

void run (LV2_Handle handle, uint32_t samples)
{
    auto* instance = static_cast<Instance*> (handle);
    instance->takePorts();
    framework()->run (instance->inner, samples);
}

void cleanup (LV2_Handle handle)
{
    auto* instance = static_cast<Instance*> (handle);
    framework()->cleanup (instance->inner);
    delete instance;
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

//==============================================================================
// The editor, which is the framework's, told where the processor is.

struct Ui
{
    LV2UI_Handle inner = nullptr;
    Instance* plugin = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    std::vector<float> hostValues;

    // Hands the host every value the editor changed, as the value of its port.
    void tellHost()
    {
        const int firstPort = plugin->layout.frameworkPorts();

        for (size_t i = 0; i < hostValues.size(); ++i)
        {
            auto* parameter = ranged (plugin->processor, i);
            if (parameter == nullptr)
                continue;

            const float value = parameter->convertFrom0to1 (parameter->getValue());
            if (same (value, hostValues[i]))
                continue;

            hostValues[i] = value;
            plugin->echoes[i] = value;
            write (controller, (uint32_t) (firstPort + (int) i), sizeof (float), 0, &value);
        }
    }
};

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    Instance* plugin = nullptr;
    std::vector<LV2_Feature> own;
    std::vector<const LV2_Feature*> pointers;

    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        own.push_back (**f);

    for (auto& f : own)
    {
        if (std::strcmp (f.URI, LV2_INSTANCE_ACCESS_URI) == 0 && f.data != nullptr)
        {
            plugin = static_cast<Instance*> (f.data);
            f.data = plugin->inner;
        }
        pointers.push_back (&f);
    }
    pointers.push_back (nullptr);

    if (plugin == nullptr)
        return nullptr;

    auto* inner = frameworkUi()->instantiate (frameworkUi(), pluginUri, bundle, write, controller, widget, pointers.data());
    if (inner == nullptr)
        return nullptr;

    return new Ui { inner, plugin, write, controller, std::vector<float> ((size_t) plugin->ports.size(), unknown) };
}

void cleanupUi (LV2UI_Handle handle)
{
    auto* ui = static_cast<Ui*> (handle);
    frameworkUi()->cleanup (ui->inner);
    delete ui;
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    auto* ui = static_cast<Ui*> (handle);
    const auto index = (size_t) port - (size_t) ui->plugin->layout.frameworkPorts();

    if ((int) port >= ui->plugin->layout.frameworkPorts() && index < ui->hostValues.size() && format == 0 && size == sizeof (float))
        ui->hostValues[index] = *static_cast<const float*> (buffer);
}

template <typename Interface>
const Interface* frameworkUiExtension (const char* uri)
{
    return static_cast<const Interface*> (frameworkUi()->extension_data (uri));
}

const void* uiExtensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle) {
        auto* ui = static_cast<Ui*> (handle);
        const int result = frameworkUiExtension<LV2UI_Idle_Interface> (LV2_UI__idleInterface)->idle (ui->inner);
        ui->tellHost();
        return result;
    } };

    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height) {
                                          return frameworkUiExtension<LV2UI_Resize> (LV2_UI__resize)->ui_resize (static_cast<Ui*> (handle)->inner, width, height);
                                      } };

    static const LV2_Options_Interface options {
        [] (LV2_Handle handle, LV2_Options_Option* o) {
            return frameworkUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface)->get (static_cast<Ui*> (handle)->inner, o);
        },
        [] (LV2_Handle handle, const LV2_Options_Option* o) {
            return frameworkUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface)->set (static_cast<Ui*> (handle)->inner, o);
        }
    };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return frameworkUi()->extension_data (uri); // what needs no instance
}
} // namespace

// The framework's LV2 code makes its processor here.
juce::AudioProcessor* JUCE_CALLTYPE brummel_lv2_createPluginFilter()
{
    lastCreated = createPluginFilter();
    return lastCreated;
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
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

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const auto uri = uiUri.toStdString();
    static const LV2UI_Descriptor ui { uri.c_str(), instantiateUi, cleanupUi, portEvent, uiExtensionData };
    return index == 0 ? &ui : nullptr;
}
