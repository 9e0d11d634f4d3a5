#pragma once

// One instance of the plug-in: the framework's, over the host's buffers and events, with
// the parameters' ports (ports.h), the host's events filtered (events.h) and the state
// checked (state.h).

#include "plugin/formats/lv2/bundle.h"
#include "plugin/formats/lv2/events.h"
#include "plugin/formats/lv2/ports.h"
#include "plugin/formats/lv2/state.h"
#include "plugin/formats/lv2/ui_link.h"

#include "lv2/atom/atom.h"
#include "lv2/core/lv2.h"
#include "lv2/state/state.h"
#include "lv2/urid/urid.h"

#include <array>
#include <vector>

class VelariAudioProcessor;

namespace lv2_entry
{
class Instance final : public UiLink
{
public:
    // Holds the framework's instance, which made the processor, until cleanup.
    Instance (const Layout& layout, LV2_Handle frameworkInstance, VelariAudioProcessor& processor, int maximumBlock,
              const LV2_URID_Map& map);

    // Port indices are checked: one beyond the ports is no port.
    void connect (uint32_t port, void* data) noexcept;

    // A host activates the plug-in again after a transport stop or jump and expects it
    // as it was first activated; the framework's activate does nothing.
    void activate() noexcept;

    // Takes what the host moved on the ports, then runs the framework.
    void run (uint32_t samples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                           const LV2_Feature* const* features);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle state);

    LV2_Handle frameworkInstance() const noexcept override { return inner; }
    uint32_t firstParameterPort() const noexcept override { return (uint32_t) layout.frameworkPorts(); }
    size_t parameterCount() const noexcept override { return ports.count(); }
    float parameterValue (size_t index) const noexcept override { return ports.value (index); }
    void editorWrites (size_t index, float value) noexcept override { ports.echo (index, value); }

private:
    void runInPieces (uint32_t samples) noexcept;

    const Layout& layout;
    LV2_Handle inner;
    VelariAudioProcessor& processor;
    ParameterPorts ports;
    EventFilter events;
    StateRestore restoreState;

    // The host's audio and event buffers, handed to the framework piece by piece.
    std::array<float*, 4> audio {};
    const LV2_Atom_Sequence* atomInput = nullptr;
    LV2_Atom_Sequence* atomOutput = nullptr;
    std::vector<float> silence;
    std::vector<uint64_t> spareOutput; // 64-bit words: atoms are aligned so
};
} // namespace lv2_entry
