/*
 * Holds the static table of the plug-in's two CLAP descriptors and looks them up by index or ID.
 * Callers get pointers into the table, so there is nothing to free and the pointers stay valid
 * while the file is loaded.
 */
#include "plugin/formats/clap/clap_descriptors.h"

#include "plugin/host_identity.h"

#include <clap/plugin-features.h>

#include <cstring>

namespace
{
// The null pointer ends the list; the host reads up to it.
const char* const stereoFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_STEREO, nullptr };
const char* const monoFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_MONO, nullptr };

constexpr const char* stereoId = JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier);
constexpr const char* monoId = JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier) ".Mono";

clap_plugin_descriptor_t describe (const char* id, const char* name, const char* const* features)
{
    return { CLAP_VERSION_INIT,
             id,
             name,
             host_identity::manufacturerName,
             JucePlugin_ManufacturerWebsite,
             "",
             "",
             host_identity::versionString,
             host_identity::description,
             features };
}

// channelsOf takes index 1 as mono, so the order matters, and the number of entries must match
// count.
const clap_plugin_descriptor_t descriptors[] = {
    describe (stereoId, host_identity::pluginName, stereoFeatures),
    describe (monoId, JucePlugin_Name " (Mono)", monoFeatures),
};
} // namespace

const clap_plugin_descriptor_t* clap_descriptors::get (uint32_t index) noexcept
{
    return index < count ? &descriptors[index] : nullptr;
}

const clap_plugin_descriptor_t* clap_descriptors::find (const char* id) noexcept
{
    if (id != nullptr)
        for (const auto& descriptor : descriptors)
            if (std::strcmp (descriptor.id, id) == 0)
                return &descriptor;

    return nullptr;
}

int clap_descriptors::channelsOf (const clap_plugin_descriptor_t& descriptor) noexcept
{
    // Compares addresses, not contents: a copy of the mono descriptor would count as stereo.
    return &descriptor == &descriptors[1] ? 1 : 2;
}
