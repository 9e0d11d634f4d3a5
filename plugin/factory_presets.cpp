/*
 * Looks presets up by id or name in the constant table and applies one to the processor's
 * parameters; the pointers returned refer into that table and stay valid for the whole run.
 */
#include "plugin/factory_presets.h"

const FactoryPreset* findFactoryPreset (int id)
{
    for (const auto& p : factoryPresets)
        if (p.id == id)
            return &p;
    return nullptr;
}

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& p : factoryPresets)
        if (name == p.name)
            return &p;
    return nullptr;
}

juce::String factoryPresetNames()
{
    juce::String names;
    for (const auto& p : factoryPresets)
        names << (names.isEmpty() ? "" : ", ") << "\"" << p.name << "\"";
    return names;
}

void applyFactoryPreset (const FactoryPreset& preset, juce::AudioProcessorValueTreeState& state)
{
    applyFactoryPreset (preset, [&state] (const char* id, float value) {
        auto* parameter = state.getParameter (id);
        // Preset values are in parameter units, the host's run from 0 to 1.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    });
}
