// The LV2's entry points, around the framework's. The framework's LV2 plug-in tells a
// host its parameters only as patch properties on an atom port, and only when they
// change; a host that keeps its own controls for them (Ardour 7.3 does) never learns a
// value and shows 0 for all of them, loaded or reopened, with the switches as 0..1
// dials. So the plug-in is offered with a control port per parameter, which every
// host reads: the default, the range, dB on the gains, the switches as toggles.
//
// The ports drive the parameters. A value a host writes reaches the processor before
// the block it arrives with; a restored state keeps its values until the host moves a
// port after the restore, whatever the ports held before it; the editor writes what it
// changes back to the ports through the UI, so the host's controls follow it.
//
// The framework sizes its buffers for the host's maximum block length, which is bounded
// here. Its state string is checked before it is decoded, and the block reaches the
// processor only when the state reader takes it. Port indices, and the sizes in the
// host's atom events, are checked before anything is read through them.
//
// A second plug-in in the same bundle, "The Brummel (Mono)", has one input and one
// output: a host gives a stereo plug-in on a mono track silence on the second input,
// which is not how the mono source sounds.
//
// The framework's entry points are built under other names (see CMakeLists.txt), and
// so is its call of createPluginFilter, to learn which processor an instance made.

#include "plugin/lv2_description.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/depth_engine.h"
#include "plugin/processor.h"
#include "plugin/state.h"

#include "lv2/atom/atom.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/instance-access/instance-access.h"
#include "lv2/options/options.h"
#include "lv2/patch/patch.h"
#include "lv2/state/state.h"
#include "lv2/ui/ui.h"
#include "lv2/urid/urid.h"

#include <array>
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
thread_local VelariAudioProcessor* lastCreated = nullptr;

// The framework's ports in its own order, then ours, one per parameter.
struct Layout
{
    int audioInputs, audioOutputs;

    int audioPorts() const noexcept { return audioInputs + audioOutputs; }
    int atomInput() const noexcept { return audioPorts(); }
    int atomOutput() const noexcept { return audioPorts() + 1; }
    int frameworkPorts() const noexcept { return audioPorts() + 5; }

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

// The largest block the framework is told of: it sizes its buffers for the host's
// maximum, which a host may give as -1 or 2^31, and grows them for a longer run.
int boundedBlockLength (int64_t announced) noexcept
{
    return announced >= 1 && announced <= DepthEngine::largestBlock ? (int) announced : DepthEngine::largestBlock;
}

// Room for the framework's output events of one piece of a cut run; it writes a few
// patch messages at most.
constexpr size_t spareSequenceBytes = 16384;

struct Instance
{
    Instance (const Layout& l, LV2_Handle frameworkInstance, VelariAudioProcessor& p, int maximumBlock)
        : layout (l), inner (frameworkInstance), processor (p), valueTreeState (p.valueTreeState), maxBlock (maximumBlock),
          ports ((size_t) p.getParameters().size(), nullptr), seen (ports.size(), unknown), echoes (ports.size()),
          silence ((size_t) maximumBlock, 0.0f), spareOutput (spareSequenceBytes / sizeof (uint64_t), 0)
    {
        for (auto& e : echoes)
            e = unknown;
    }

    // Takes what the host moved since the last run, or since a restore.
    void takePorts() noexcept
    {
        for (size_t i = 0; i < ports.size(); ++i)
        {
            if (ports[i] == nullptr || same (*ports[i], seen[i]))
                continue;

            const float value = seen[i] = *ports[i];

            // The editor's own change coming back from the host is nothing new.
            if (same (value, echoes[i].exchange (unknown)))
                continue;

            // Compared as the host writes it: a host that restores a state's port values
            // after the state leaves the restored values exactly as they are.
            auto* parameter = ranged (processor, i);
            if (parameter == nullptr || ! std::isfinite (value))
                continue;

            const auto plain = parameter->getNormalisableRange().getRange().clipValue (value);
            if (plain != parameter->convertFrom0to1 (parameter->getValue()))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }
    }

    // A restored state stands until the host moves a port after it: the ports' values
    // until then are not news.
    void portsRestored() noexcept
    {
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i] != nullptr)
                seen[i] = *ports[i];
    }

    // Runs the framework over the host's buffers. A missing audio input is heard as
    // silence, a missing output is not written, and the framework's events go to a
    // buffer of our own when the host gave none. Only a run that must hear silence for a
    // missing input and is longer than the silence is cut, in pieces that take the
    // host's events with the first: the framework reallocates its buffer whenever a run
    // is longer than the one before.
    void runInPieces (uint32_t samples) noexcept
    {
        bool inputMissing = false;
        for (int port = 0; port < layout.audioInputs; ++port)
            inputMissing = inputMissing || audio[(size_t) port] == nullptr;

        const auto longest = inputMissing ? (uint32_t) silence.size() : samples;
        uint32_t done = 0;

        do
        {
            const auto count = std::min (samples - done, longest);

            for (int port = 0; port < layout.audioPorts(); ++port)
            {
                float* data = audio[(size_t) port] != nullptr ? audio[(size_t) port] + done
                                                              : (port < layout.audioInputs ? silence.data() : nullptr);
                framework()->connect_port (inner, (uint32_t) layout.frameworkIndex (port), data);
            }

            auto* events = reinterpret_cast<LV2_Atom_Sequence*> (spareOutput.data());
            if (done == 0 && atomOutput != nullptr)
                events = atomOutput;
            else
                events->atom = { (uint32_t) (spareSequenceBytes - sizeof (LV2_Atom)), 0 };

            framework()->connect_port (inner, (uint32_t) layout.frameworkIndex (layout.atomInput()),
                                       const_cast<LV2_Atom_Sequence*> (done == 0 ? hostEvents() : nullptr));
            framework()->connect_port (inner, (uint32_t) layout.frameworkIndex (layout.atomOutput()), events);
            framework()->run (inner, count);
            done += count;
        } while (done < samples);
    }

    // The host's events as the framework and we may read them: both step through a
    // sequence and an object by the sizes they hold. An event that runs past its sequence
    // ends the sequence there (the next one cannot be found), and an object whose
    // properties run past it is left out, as is a patch:Set without a value or whose
    // value is no finite number (see isUnusableSet). A sequence with nothing
    // to leave out is passed as it is; a copy keeps what fits in our buffer.
    const LV2_Atom_Sequence* hostEvents() noexcept
    {
        if (atomInput == nullptr || atomInput->atom.type != urids.sequence)
            return atomInput;

        bool keepsAll = true;
        const bool whole = forEachWholeEvent (*atomInput, [&] (const LV2_Atom_Event& event) {
            keepsAll = keepsAll && isKept (event.body);
        });

        if (whole && keepsAll)
            return atomInput;

        const auto capacity = (uint32_t) (filteredEvents.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        auto* copy = reinterpret_cast<LV2_Atom_Sequence*> (filteredEvents.data());
        copy->atom = { sizeof (LV2_Atom_Sequence_Body), atomInput->atom.type };
        copy->body = atomInput->body;

        forEachWholeEvent (*atomInput, [&] (const LV2_Atom_Event& event) {
            if (isKept (event.body))
                lv2_atom_sequence_append_event (copy, capacity, &event);
        });

        return copy;
    }

    static constexpr size_t padded (size_t size) noexcept { return (size + 7) & ~(size_t) 7; }

    // Visits the events of a sequence up to the first that runs past its end; returns
    // whether there was none.
    template <typename Visit>
    static bool forEachWholeEvent (const LV2_Atom_Sequence& sequence, Visit&& visit) noexcept
    {
        const auto* body = reinterpret_cast<const uint8_t*> (&sequence.body);
        const size_t size = sequence.atom.size;

        for (size_t offset = sizeof (LV2_Atom_Sequence_Body); offset < size;)
        {
            const auto room = size - offset;
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body + offset);

            if (room < sizeof (LV2_Atom_Event) || event->body.size > room - sizeof (LV2_Atom_Event))
                return false;

            visit (*event);
            offset += padded (sizeof (LV2_Atom_Event) + event->body.size);
        }

        return true;
    }

    bool isKept (const LV2_Atom& body) const noexcept { return isWhole (body) && ! isUnusableSet (body); }

    // Whether an object's properties lie within it (anything else is whole once its
    // event is).
    bool isWhole (const LV2_Atom& atom) const noexcept
    {
        if (atom.type != urids.object && atom.type != urids.blank)
            return true;

        if (atom.size < sizeof (LV2_Atom_Object_Body))
            return false;

        const auto* body = reinterpret_cast<const uint8_t*> (&atom + 1);

        for (size_t offset = sizeof (LV2_Atom_Object_Body); offset < atom.size;)
        {
            const auto room = atom.size - offset;
            const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*> (body + offset);

            if (room < sizeof (LV2_Atom_Property_Body) || property->value.size > room - sizeof (LV2_Atom_Property_Body))
                return false;

            offset += padded (sizeof (LV2_Atom_Property_Body) + property->value.size);
        }

        return true;
    }

    // A patch:Set that sets nothing: its value is missing (the framework would read from
    // a null atom), or no finite number (the framework would clamp it to an end of the
    // range).
    bool isUnusableSet (const LV2_Atom& body) const noexcept
    {
        if (body.type != urids.object && body.type != urids.blank)
            return false;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&body);
        if (object->body.otype != urids.patchSet)
            return false;

        LV2_ATOM_OBJECT_FOREACH (object, property)
        {
            if (property->key != urids.patchValue)
                continue;

            const auto& value = property->value;
            if (value.type == urids.floatType && value.size == sizeof (float))
                return ! std::isfinite (reinterpret_cast<const LV2_Atom_Float*> (&value)->body);
            if (value.type == urids.doubleType && value.size == sizeof (double))
                return ! std::isfinite (reinterpret_cast<const LV2_Atom_Double*> (&value)->body);
            return false;
        }

        return true;
    }

    const Layout& layout;
    LV2_Handle inner;
    juce::AudioProcessor& processor;
    const juce::AudioProcessorValueTreeState& valueTreeState;
    const int maxBlock;
    std::vector<const float*> ports;
    std::vector<float> seen;
    std::vector<std::atomic<float>> echoes;

    // The host's audio and event buffers, handed to the framework piece by piece.
    std::array<float*, 4> audio {};
    const LV2_Atom_Sequence* atomInput = nullptr;
    LV2_Atom_Sequence* atomOutput = nullptr;
    std::vector<float> silence;
    std::vector<uint64_t> spareOutput; // 64-bit words: atoms are aligned so
    std::vector<uint64_t> filteredEvents = std::vector<uint64_t> (65536 / sizeof (uint64_t), 0);
    LV2_URID stateKey = 0, stringType = 0;

    struct
    {
        LV2_URID sequence = 0, object = 0, blank = 0, patchSet = 0, patchValue = 0, floatType = 0, doubleType = 0;
    } urids;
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

// Whether the framework can decode a saved state string, "<size>.<characters>", into a
// block the state reader may take: the size in plain digits, no more than the characters
// carry and no more than the reader's largest block. The framework's decoder asks for
// the size unchecked, and a damaged session's -5 or 4294967295 would abort the host.
bool isDecodable (const char* text, size_t size) noexcept
{
    constexpr size_t largestBlock = 8 + (size_t) plugin_state::maximumTextLength + 1;
    size_t i = 0, declared = 0;

    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
        if ((declared = declared * 10 + (size_t) (text[i] - '0')) > largestBlock)
            return false;

    if (i == 0 || i >= size || text[i] != '.')
        return false;

    size_t characters = 0;
    for (++i; i < size && text[i] != 0; ++i)
        ++characters;

    return declared <= characters * 6 / 8;
}

// The framework's restore takes any string and reports success, whether or not the
// state reader takes the block. So the block is decoded here, as the framework decodes
// it, and handed to the processor only when the reader takes it; otherwise the host
// learns of the failure and the instance keeps its values. The processor has no
// programs, so the framework's program property has nothing to restore.
LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                          const LV2_Feature* const*)
{
    auto* instance = static_cast<Instance*> (handle);

    size_t size = 0;
    uint32_t type = 0, valueFlags = 0;
    const auto* text = static_cast<const char*> (retrieve (state, instance->stateKey, &size, &type, &valueFlags));

    // A preset of port values alone leaves the state as it is, and the ports rule.
    if (text == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != instance->stringType)
        return LV2_STATE_ERR_BAD_TYPE;
    if (! isDecodable (text, size))
        return LV2_STATE_ERR_UNKNOWN;

    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String (text, size));

    if (! plugin_state::isTaken (instance->valueTreeState, block.getData(), (int) block.getSize()))
        return LV2_STATE_ERR_UNKNOWN;

    instance->processor.setStateInformation (block.getData(), (int) block.getSize());
    instance->portsRestored();
    return LV2_STATE_SUCCESS;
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

template <typename Data>
Data* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<Data*> ((*f)->data);

    return nullptr;
}

// The host's features with its maximum block length bounded, as the framework reads them
// during its instantiation.
struct BoundedFeatures
{
    BoundedFeatures (const LV2_Feature* const* features, const LV2_URID_Map& map)
    {
        const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
        const auto intType = map.map (map.handle, LV2_ATOM__Int);
        const auto longType = map.map (map.handle, LV2_ATOM__Long);
        const auto* hostOptions = featureData<const LV2_Options_Option> (features, LV2_OPTIONS__options);

        for (auto o = hostOptions; o != nullptr && o->key != 0 && o->value != nullptr; ++o)
        {
            if (o->key != key)
            {
                options.push_back (*o);
                continue;
            }

            int64_t announced = -1;
            if (o->type == intType && o->size == sizeof (int32_t))
                announced = *static_cast<const int32_t*> (o->value);
            else if (o->type == longType && o->size == sizeof (int64_t))
                announced = *static_cast<const int64_t*> (o->value);

            maxBlock = boundedBlockLength (announced);
            options.push_back ({ o->context, o->subject, key, sizeof (int32_t), intType, &maxBlock });
        }

        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        optionsFeature = { LV2_OPTIONS__options, options.data() };

        for (auto f = features; *f != nullptr; ++f)
            list.push_back (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 ? &optionsFeature : *f);

        list.push_back (nullptr);
    }

    int32_t maxBlock = 0; // 0 while the host gave none
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature {};
    std::vector<const LV2_Feature*> list;
};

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

    auto* instance = new Instance (layout, inner, *processor, bounded.maxBlock);
    instance->stateKey = map->map (map->handle, (stereoUri + ":StateString").toRawUTF8());
    instance->stringType = map->map (map->handle, LV2_ATOM__String);
    instance->urids = { map->map (map->handle, LV2_ATOM__Sequence), map->map (map->handle, LV2_ATOM__Object),
                        map->map (map->handle, LV2_ATOM__Blank), map->map (map->handle, LV2_PATCH__Set),
                        map->map (map->handle, LV2_PATCH__value), map->map (map->handle, LV2_ATOM__Float),
                        map->map (map->handle, LV2_ATOM__Double) };
    return instance;
}

void connect (LV2_Handle handle, uint32_t port, void* data)
{
    auto* instance = static_cast<Instance*> (handle);
    const auto& layout = instance->layout;

    // Compared unsigned: an index of 2^31 or more is no port.
    const auto index = (size_t) port;
    const auto frameworkPorts = (size_t) layout.frameworkPorts();

    // Audio and events reach the framework in run().
    if (index < (size_t) layout.audioPorts())
        instance->audio[index] = static_cast<float*> (data);
    else if (index == (size_t) layout.atomInput())
        instance->atomInput = static_cast<const LV2_Atom_Sequence*> (data);
    else if (index == (size_t) layout.atomOutput())
        instance->atomOutput = static_cast<LV2_Atom_Sequence*> (data);
    else if (index < frameworkPorts)
        framework()->connect_port (instance->inner, (uint32_t) layout.frameworkIndex ((int) index), data);
    else if (index - frameworkPorts < instance->ports.size())
        instance->ports[index - frameworkPorts] = static_cast<const float*> (data);
}

// A host activates the plug-in again after a transport stop or jump and expects it as
// it was first activated; the framework's activate does nothing.
void activate (LV2_Handle handle)
{
    auto* instance = static_cast<Instance*> (handle);
    framework()->activate (instance->inner);
    instance->processor.reset();
}

void deactivate (LV2_Handle handle) { framework()->deactivate (static_cast<Instance*> (handle)->inner); }

void run (LV2_Handle handle, uint32_t samples)
{
    auto* instance = static_cast<Instance*> (handle);
    instance->takePorts();
    instance->runInPieces (samples);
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
    std::vector<float> processorValues = std::vector<float> (hostValues.size(), unknown);

    // Hands the host every value the editor, or a restored state, changed, as the value of
    // its port. A port the host moved that the processor has yet to take at its next run
    // is the host's change: answering it with the processor's old value would undo it.
    void tellHost()
    {
        const int firstPort = plugin->layout.frameworkPorts();

        for (size_t i = 0; i < hostValues.size(); ++i)
        {
            auto* parameter = ranged (plugin->processor, i);
            if (parameter == nullptr)
                continue;

            const float value = parameter->convertFrom0to1 (parameter->getValue());
            if (same (value, std::exchange (processorValues[i], value)) || same (value, hostValues[i]))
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
    static const auto uri = uiUri.toStdString();
    static const LV2UI_Descriptor ui { uri.c_str(), instantiateUi, cleanupUi, portEvent, uiExtensionData };
    return index == 0 ? &ui : nullptr;
}
