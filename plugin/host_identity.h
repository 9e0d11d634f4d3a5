#pragma once

#include "plugin/host_bypass.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// What a Pro Tools (AAX) host knows the plug-in by, and the plug-in as such a host sees
// it. The AAX SDK and the framework's wrapper for it are not available on Linux, so
// this is our own account of what that wrapper registers, worked out from the
// processor itself wherever the processor decides (layouts, parameters, state).
namespace host_identity
{
// Four characters packed big-endian, the first character in the top byte.
constexpr std::uint32_t fourCharCode (const char (&code)[5]) noexcept
{
    return (std::uint32_t (std::uint8_t (code[0])) << 24) | (std::uint32_t (std::uint8_t (code[1])) << 16)
           | (std::uint32_t (std::uint8_t (code[2])) << 8) | std::uint32_t (std::uint8_t (code[3]));
}

constexpr std::uint32_t versionCode (int major, int minor, int patch) noexcept
{
    return std::uint32_t (major * 65536 + minor * 256 + patch);
}

// As the build's juce_add_plugin defines them (CMakeLists.txt), so that they cannot drift
// from what the other formats register.
inline constexpr const char* pluginName = JucePlugin_Name;
inline constexpr const char* description = JucePlugin_Desc;
inline constexpr const char* manufacturerName = JucePlugin_Manufacturer;
inline constexpr const char* effectIdentifier = JUCE_STRINGIFY (JucePlugin_AAXIdentifier);
inline constexpr const char* versionString = JucePlugin_VersionString;
inline constexpr std::uint32_t manufacturerCode = JucePlugin_ManufacturerCode;
inline constexpr std::uint32_t productCode = JucePlugin_PluginCode;
inline constexpr std::uint32_t version = JucePlugin_VersionCode;
// AAX_ePlugInCategory_SoundField, the build's AAX_CATEGORY; the SDK that names it is
// not available here.
inline constexpr std::uint32_t soundFieldCategory = 0x200;

// The host keeps the saved state in its projects as a settings chunk of this type ('juce').
inline constexpr std::uint32_t settingsChunkType = 0x6A756365;

// Bases of the per-configuration type identifiers ('jcaa' real-time, 'jyaa' offline).
inline constexpr std::uint32_t realtimeTypeBase = 0x6A636161;
inline constexpr std::uint32_t offlineTypeBase = 0x6A796161;

// The host's stem formats in its own order. A format's position in this list is the
// index that goes into the type identifiers: 1 for mono, 2 for stereo. 0 means none.
const std::vector<juce::AudioChannelSet>& stemFormats();

// -1 for a channel set the host has no stem format for.
int stemFormatIndex (const juce::AudioChannelSet& set);

constexpr std::uint32_t typeIdentifier (std::uint32_t base, int inputIndex, int outputIndex) noexcept
{
    return base + std::uint32_t (inputIndex * 256 + outputIndex);
}

// One component the host lists: a pair of main-bus formats with its own identifiers.
struct Configuration
{
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    std::uint32_t realtimeType = 0;
    std::uint32_t offlineType = 0;
};

// Every pair of stem formats that the processor's layout test accepts, inputs outer.
std::vector<Configuration> configurations (const juce::AudioProcessor& processor);

// The layout to apply for a configuration: the processor's own, main buses replaced.
juce::AudioProcessor::BusesLayout layoutFor (const juce::AudioProcessor& processor, const Configuration& configuration);

inline constexpr int maxNameLength = 31;
inline constexpr int shortNameLength = 4;
inline constexpr int maxSteps = 2048;
inline constexpr const char* masterBypassName = host_bypass::name;
inline constexpr const char* masterBypassIdentifier = host_bypass::identifier;

struct HostParameter
{
    juce::String identifier;
    juce::String name;
    juce::String shortName;
    float defaultValue = 0.0f; // normalised, as the host stores it
    int numSteps = 0;
    bool discrete = false;
    bool automatable = true;
};

// The switch the host ties its bypass to when the processor names none of its own.
std::unique_ptr<juce::AudioParameterBool> makeMasterBypass();

// The processor's parameters in index order, then the host's bypass switch unless the
// processor's own bypass parameter is already among them. hostBypass is the switch
// from makeMasterBypass; it is only read.
std::vector<HostParameter> hostParameters (juce::AudioProcessor& processor,
                                           const juce::AudioProcessorParameter& hostBypass);

struct SettingsChunk
{
    std::uint32_t type = 0;
    juce::MemoryBlock data;
};

SettingsChunk saveSettings (juce::AudioProcessor& processor);

// Hands the chunk's bytes to the processor; a chunk of another type is not ours and is
// left alone. Returns whether it was handed over.
bool restoreSettings (juce::AudioProcessor& processor, const SettingsChunk& chunk);
} // namespace host_identity
