#include "plugin/formats/lv2/instance.h"

#include "plugin/processor.h"

#include <algorithm>

namespace lv2_entry
{
namespace
{
// Room for the framework's output events of one piece of a cut run; it writes a few
// patch messages at most.
constexpr size_t spareSequenceBytes = 16384;
} // namespace

Instance::Instance (const Layout& l, LV2_Handle frameworkInstance, VelariAudioProcessor& p, int maximumBlock,
                    const LV2_URID_Map& map)
    : layout (l), inner (frameworkInstance), processor (p), ports (p), events (map), restoreState (map),
      silence ((size_t) maximumBlock, 0.0f), spareOutput (spareSequenceBytes / sizeof (uint64_t), 0)
{
}

void Instance::connect (uint32_t port, void* data) noexcept
{
    // Compared unsigned: an index of 2^31 or more is no port.
    const auto index = (size_t) port;
    const auto frameworkPorts = (size_t) layout.frameworkPorts();

    // Audio and events reach the framework in run().
    if (index < (size_t) layout.audioPorts())
        audio[index] = static_cast<float*> (data);
    else if (index == (size_t) layout.atomInput())
        atomInput = static_cast<const LV2_Atom_Sequence*> (data);
    else if (index == (size_t) layout.atomOutput())
        atomOutput = static_cast<LV2_Atom_Sequence*> (data);
    else if (index < frameworkPorts)
        framework()->connect_port (inner, (uint32_t) layout.frameworkIndex ((int) index), data);
    else if (index - frameworkPorts < ports.count())
        ports.connect (index - frameworkPorts, static_cast<const float*> (data));
}

void Instance::activate() noexcept
{
    framework()->activate (inner);
    processor.reset();
}

void Instance::run (uint32_t samples) noexcept
{
    ports.take();
    runInPieces (samples);
}

LV2_State_Status Instance::save (LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                                 const LV2_Feature* const* features)
{
    const auto* frameworkState = static_cast<const LV2_State_Interface*> (framework()->extension_data (LV2_STATE__interface));
    return frameworkState->save (inner, store, state, flags, features);
}

LV2_State_Status Instance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle state)
{
    const auto status = restoreState (processor, retrieve, state);
    if (status == LV2_STATE_SUCCESS)
        ports.restored();
    return status;
}

// Runs the framework over the host's buffers. A missing audio input is heard as
// silence, a missing output is not written, and the framework's events go to a buffer
// of our own when the host gave none. Only a run that must hear silence for a missing
// input and is longer than the silence is cut, in pieces that take the host's events
// with the first: the framework reallocates its buffer whenever a run is longer than the
// one before.
void Instance::runInPieces (uint32_t samples) noexcept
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

        auto* output = reinterpret_cast<LV2_Atom_Sequence*> (spareOutput.data());
        if (done == 0 && atomOutput != nullptr)
            output = atomOutput;
        else
            output->atom = { (uint32_t) (spareSequenceBytes - sizeof (LV2_Atom)), 0 };

        framework()->connect_port (inner, (uint32_t) layout.frameworkIndex (layout.atomInput()),
                                   const_cast<LV2_Atom_Sequence*> (done == 0 ? events.kept (atomInput) : nullptr));
        framework()->connect_port (inner, (uint32_t) layout.frameworkIndex (layout.atomOutput()), output);
        framework()->run (inner, count);
        done += count;
    } while (done < samples);
}

UiLink* uiLinkOf (void* instanceAccess) noexcept
{
    return instanceAccess != nullptr ? static_cast<Instance*> (static_cast<LV2_Handle> (instanceAccess)) : nullptr;
}
} // namespace lv2_entry
