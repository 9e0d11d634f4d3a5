#pragma once

#include "plugin/parameters.h"

#include <array>

// The factory presets, as the editor's menu lists them and the renderer's --preset names them.
struct FactoryPreset
{
    int id;
    const char* name;
    float inputGain;
    float outputGain;
    bool ioLink;
    float depth;
    float depthEq;
};

inline constexpr std::array<FactoryPreset, 5> factoryPresets { {
    { 1, "Default", 0.0f, 0.0f, false, 0.0f, 1.0f },
    { 2, "Front Kick", 0.0f, -0.5f, false, 7.0f, 1.0f },
    { 3, "Front Vocal", 0.0f, -0.3f, false, 3.0f, 3.0f },
    { 4, "Front Air", 0.0f, 0.0f, false, 11.0f, 4.0f },
    { 5, "More Color", 7.0f, -7.0f, true, 0.0f, 1.0f },
} };

const FactoryPreset* findFactoryPreset (int id);
const FactoryPreset* findFactoryPreset (const juce::String& name);

// The names quoted and separated by commas, for messages.
juce::String factoryPresetNames();

// A preset's settings in the order they are made, each as set (parameter id, value in the
// parameter's own units). The link goes off first, so that setting one gain does not drag
// the other along, and back on after both. "Depth EQ Switch" goes on; "Bypass" is left alone.
template <typename SetParameter>
void applyFactoryPreset (const FactoryPreset& preset, SetParameter&& set)
{
    namespace ids = parameter_ids;
    set (ids::ioLinkSwitch, 0.0f);
    set (ids::inputGain, preset.inputGain);
    set (ids::outputGain, preset.outputGain);
    set (ids::ioLinkSwitch, preset.ioLink ? 1.0f : 0.0f);
    set (ids::depth, preset.depth);
    set (ids::depthEq, preset.depthEq);
    set (ids::depthEqSwitch, 1.0f);
}

// Straight to the parameters, notifying the host as its own automation would.
void applyFactoryPreset (const FactoryPreset& preset, juce::AudioProcessorValueTreeState& state);
