#pragma once

#include "plugin/formats/clap/clap_parameters.h"
#include "plugin/processor.h"

#include <clap/clap.h>

#include <memory>

// One CLAP plug-in instance: the processor behind the host's calls, which the C
// interface in clap_instance.cpp hands on here after checking the state it is in.
class ClapInstance
{
public:
    ClapInstance (const clap_host_t& host, const clap_plugin_descriptor_t& descriptor);

    const clap_plugin_t* plugin() const noexcept { return &clapPlugin; }
    static ClapInstance& of (const clap_plugin_t* plugin) noexcept;

    // [main thread]
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    uint32_t latency() const noexcept;
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    // [audio thread]
    bool startProcessing() noexcept;
    void stopProcessing() noexcept;
    void reset() noexcept;
    clap_process_status process (const clap_process_t& process) noexcept;

    // [audio thread when active, else main thread]
    void flush (const clap_input_events_t* in) noexcept;

    static const void* extension (const char* id) noexcept;

    int channels() const noexcept { return numChannels; }
    const ClapParameters& parameters() const noexcept { return *clapParameters; }
    bool isActive() const noexcept { return active; }

private:
    void processRun (const clap_audio_buffer_t& input, const clap_audio_buffer_t& output, uint32_t from,
                     uint32_t to) noexcept;

    const clap_host_t& host;
    const int numChannels;
    clap_plugin_t clapPlugin;

    // The framework's message manager, made on the host's main thread by the first
    // instance; the parameter tree's timer needs one.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<VelariAudioProcessor> processor;
    std::unique_ptr<ClapParameters> clapParameters;
    juce::MidiBuffer noMidi;

    bool active = false;
    uint32_t maxFramesPerBlock = 0;
    uint32_t reportedLatency = 0; // what get() answered before the last activation
};
