#pragma once

#include "plugin/host_identity.h"

#include <memory>

// A Pro Tools-like host cut down to what it does with the plug-in: it scans it, inserts
// it in one of the offered configurations, bypasses it with its own switch and keeps its
// settings chunk in a project.
namespace host_simulation
{
struct ScanResult
{
    juce::String name;
    std::vector<host_identity::Configuration> configurations;
    std::vector<host_identity::HostParameter> parameters;
};

// Builds a temporary instance, reads what the host lists and destroys it again.
ScanResult scan();

class Insert
{
public:
    Insert (const host_identity::Configuration& configuration, double sampleRate, int blockSize);
    ~Insert();

    juce::AudioProcessor& processor() noexcept { return *instance; }
    const host_identity::Configuration& configuration() const noexcept { return config; }
    const std::vector<host_identity::HostParameter>& parameters() const noexcept { return listed; }

    // By the host's parameter index, normalised, as automation writes them.
    void setParameter (int hostIndex, float normalised);
    float getParameter (int hostIndex) const;

    void setHostBypass (bool engaged);
    bool isHostBypassed() const;

    void process (juce::AudioBuffer<float>& buffer);

private:
    host_identity::Configuration config;
    std::unique_ptr<juce::AudioProcessor> instance;
    std::unique_ptr<juce::AudioParameterBool> masterBypass;
    juce::AudioProcessorParameter* bypassSwitch = nullptr;
    std::vector<juce::AudioProcessorParameter*> byHostIndex;
    std::vector<host_identity::HostParameter> listed;
    juce::MidiBuffer midi;
};

struct Project
{
    std::uint32_t componentType = 0;
    host_identity::SettingsChunk settings;
};

Project save (Insert& insert);

// Looks the component up by its type among what a fresh scan offers and restores the
// chunk into a new instance; nullptr when no component has that type.
std::unique_ptr<Insert> reopen (const Project& project, double sampleRate, int blockSize);
} // namespace host_simulation
