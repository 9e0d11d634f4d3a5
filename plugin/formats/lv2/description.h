#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The LV2 bundle's description: manifest.ttl (what the bundle holds, and the factory
// presets of every plug-in in it), dsp.ttl (the plug-ins and their ports) and ui.ttl (the
// editor). Written once, when the build runs the framework's helper on the library.
namespace lv2_description
{
struct Plugin
{
    juce::String uri;
    juce::String name;
    int audioInputs;
    int audioOutputs;
};

// The URI of a factory preset of a plug-in; the first, "Default", keeps the URI the one
// program had, so that sessions that name it still find it.
juce::String presetUri (const juce::String& pluginUri, int presetId);

// Writes the three files beside the library; the processor tells the parameters.
bool writeBundle (juce::AudioProcessor& processor, const juce::File& library, const std::vector<Plugin>& plugins,
                  const juce::String& uiUri);
} // namespace lv2_description
