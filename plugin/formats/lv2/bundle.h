#pragma once

// The bundle's plug-ins, their UI and their ports, and the framework's entry points they
// wrap (built under other names; see CMakeLists.txt).
//
// A second plug-in in the bundle, "The Brummel (Mono)", has one input and one output: a
// host gives a stereo plug-in on a mono track silence on the second input, which is not
// how the mono source sounds.

#include <juce_core/juce_core.h>

#include "lv2/core/lv2.h"
#include "lv2/ui/ui.h"

extern "C" const LV2_Descriptor* brummel_framework_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* brummel_framework_lv2ui_descriptor (uint32_t index);

namespace lv2_entry
{
inline const juce::String stereoUri = JucePlugin_LV2URI;
inline const juce::String monoUri = stereoUri + "#mono";
inline const juce::String uiUri = stereoUri + ":UI";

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

inline constexpr Layout stereoLayout { 2, 2 };
inline constexpr Layout monoLayout { 1, 1 };

inline const LV2_Descriptor* framework()
{
    return brummel_framework_lv2_descriptor (0);
}

inline const LV2UI_Descriptor* frameworkUi()
{
    return brummel_framework_lv2ui_descriptor (0);
}
} // namespace lv2_entry
