/*
 * Connects the CLAP C interface to a JUCE audio processor. The static tables and the function
 * pointers set in the constructor are captureless lambdas, which find their object again through
 * plugin_data and call its methods. The host first calls init, which builds the processor and the
 * parameter map, then activate with the rate and block size, then process for each block. process
 * cuts the block at event times, processRun copies input to output and has the processor work
 * there in place, and state and latency calls go to the same processor.
 */
#include "plugin/formats/clap/clap_instance.h"

#include "plugin/formats/clap/clap_audio_ports.h"
#include "plugin/formats/clap/clap_descriptors.h"
#include "plugin/formats/clap/clap_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
ClapInstance& self (const clap_plugin_t* plugin) noexcept
{
    return ClapInstance::of (plugin);
}

const clap_plugin_audio_ports_t audioPorts {
    [] (const clap_plugin_t*, bool isInput) { return clap_audio_ports::count (isInput); },
    [] (const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        return info != nullptr && clap_audio_ports::get (self (plugin).channels(), index, isInput, *info);
    },
};

const clap_plugin_params_t params {
    [] (const clap_plugin_t*) { return ClapParameters::count; },
    [] (const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
        return info != nullptr && self (plugin).parameters().getInfo (index, *info);
    },
    [] (const clap_plugin_t* plugin, clap_id id, double* value) {
        return value != nullptr && self (plugin).parameters().getValue (id, *value);
    },
    [] (const clap_plugin_t* plugin, clap_id id, double value, char* text, uint32_t capacity) {
        return self (plugin).parameters().valueToText (id, value, text, capacity);
    },
    [] (const clap_plugin_t* plugin, clap_id id, const char* text, double* value) {
        return value != nullptr && self (plugin).parameters().textToValue (id, text, *value);
    },
    [] (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t*) {
        self (plugin).flush (in);
    },
};

const clap_plugin_state_t state {
    [] (const clap_plugin_t* plugin, const clap_ostream_t* stream) {
        return stream != nullptr && self (plugin).saveState (*stream);
    },
    [] (const clap_plugin_t* plugin, const clap_istream_t* stream) {
        return stream != nullptr && self (plugin).loadState (*stream);
    },
};

const clap_plugin_latency_t latencyExtension { [] (const clap_plugin_t* plugin) { return self (plugin).latency(); } };

// The engine's sound ends with the input, delayed by the latency the host compensates.
const clap_plugin_tail_t tailExtension { [] (const clap_plugin_t*) -> uint32_t { return 0; } };

template <typename Extension>
const Extension* hostExtension (const clap_host_t& host, const char* id)
{
    // The cast is unchecked, so id must be the one that Extension belongs to; a null result means
    // the host does not offer it.
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
}
} // namespace

// Only fills in the C struct; the processor waits for init. The host reference is kept, not
// copied, so the host's struct must outlive the instance.
ClapInstance::ClapInstance (const clap_host_t& h, const clap_plugin_descriptor_t& descriptor)
    : host (h), numChannels (clap_descriptors::channelsOf (descriptor))
{
    clapPlugin.desc = &descriptor;
    clapPlugin.plugin_data = this;
    clapPlugin.init = [] (const clap_plugin_t* plugin) { return self (plugin).init(); };
    clapPlugin.destroy = [] (const clap_plugin_t* plugin) {
        auto* instance = &self (plugin);
        if (instance->isActive())
            instance->deactivate();
        // Members are destroyed in reverse order of declaration: the parameter map before the
        // processor it points into, and the framework last of these three.
        delete instance;
    };
    clapPlugin.activate = [] (const clap_plugin_t* plugin, double rate, uint32_t minFrames, uint32_t maxFrames) {
        return self (plugin).activate (rate, minFrames, maxFrames);
    };
    clapPlugin.deactivate = [] (const clap_plugin_t* plugin) { self (plugin).deactivate(); };
    clapPlugin.start_processing = [] (const clap_plugin_t* plugin) { return self (plugin).startProcessing(); };
    clapPlugin.stop_processing = [] (const clap_plugin_t* plugin) { self (plugin).stopProcessing(); };
    clapPlugin.reset = [] (const clap_plugin_t* plugin) { self (plugin).reset(); };
    clapPlugin.process = [] (const clap_plugin_t* plugin, const clap_process_t* process) {
        return process != nullptr ? self (plugin).process (*process) : CLAP_PROCESS_ERROR;
    };
    clapPlugin.get_extension = [] (const clap_plugin_t*, const char* id) { return ClapInstance::extension (id); };
    clapPlugin.on_main_thread = [] (const clap_plugin_t*) {};
}

ClapInstance& ClapInstance::of (const clap_plugin_t* plugin) noexcept
{
    return *static_cast<ClapInstance*> (plugin->plugin_data);
}

bool ClapInstance::init()
{
    if (processor != nullptr)
        return true;

    // The framework must exist before the processor, whose parameter tree needs its message
    // manager.
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    processor = std::make_unique<VelariAudioProcessor>();

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor->setBusesLayout (layout))
        return false;

    // The map holds raw pointers to the processor's parameters, so it can only be made once the
    // processor exists.
    clapParameters = std::make_unique<ClapParameters> (*processor);
    return true;
}

bool ClapInstance::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    // Refuses a second activation without a deactivate in between, and a NaN or infinite rate,
    // which the sign test alone would let through.
    if (processor == nullptr || active || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || maxFrames == 0)
        return false;

    // JUCE takes the block size as int: 3,000,000,000 frames would turn negative in the cast, so
    // the size is capped at 2,147,483,647.
    const int maximumBlock = (int) std::min<uint32_t> (maxFrames, (uint32_t) std::numeric_limits<int>::max());
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlock);
    processor->prepareToPlay (sampleRate, maximumBlock);
    maxFramesPerBlock = maxFrames;
    active = true;

    // The latency depends on the rate; the host hears of a change while the plug-in
    // may still change it, during activation.
    const auto now = latency();
    // reportedLatency starts at 0, so a first activation at 64 samples tells the host, and a
    // second one still at 64 does not.
    if (now != reportedLatency)
    {
        reportedLatency = now;
        if (const auto* hostLatency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY))
            if (hostLatency->changed != nullptr)
                hostLatency->changed (&host);
    }

    return true;
}

void ClapInstance::deactivate()
{
    if (! active)
        return;

    processor->releaseResources();
    active = false;
}

uint32_t ClapInstance::latency() const noexcept
{
    // A negative count would wrap in the cast, −1 to 4,294,967,295, so it is held at 0. Before
    // init the answer is 0 too.
    return processor != nullptr ? (uint32_t) std::max (0, processor->getLatencySamples()) : 0;
}

bool ClapInstance::saveState (const clap_ostream_t& stream)
{
    return processor != nullptr && clap_state::save (*processor, stream);
}

bool ClapInstance::loadState (const clap_istream_t& stream)
{
    // A failed load returns here, so the host is asked to rescan only after a load that succeeded.
    if (processor == nullptr || ! clap_state::load (*processor, processor->valueTreeState, stream))
        return false;

    // The values changed without events: the host reads them again.
    if (const auto* hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS))
        if (hostParams->rescan != nullptr)
            hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

bool ClapInstance::startProcessing() noexcept
{
    // The stream starts afresh after the host's transport stopped or jumped.
    processor->reset();
    return true;
}

void ClapInstance::stopProcessing() noexcept
{
}

void ClapInstance::reset() noexcept
{
    processor->reset();
}

void ClapInstance::flush (const clap_input_events_t* in) noexcept
{
    if (in != nullptr && clapParameters != nullptr)
        clapParameters->applyAll (*in);
}

// Events are expected in time order. With 256 frames and events at 0, 100 and 100, the first is
// applied before any audio, samples 0–99 run, both later events are applied, and samples 100–255
// run last.
clap_process_status ClapInstance::process (const clap_process_t& process) noexcept
{
    const auto frames = process.frames_count;

    // Only a missing or too narrow output is an error; a missing input becomes silence in
    // processRun.
    if (process.audio_outputs_count < 1 || process.audio_outputs == nullptr
        || process.audio_outputs[0].data32 == nullptr || process.audio_outputs[0].channel_count < (uint32_t) numChannels)
        return CLAP_PROCESS_ERROR;

    static const clap_audio_buffer_t noInput {};
    const auto& input = process.audio_inputs_count >= 1 && process.audio_inputs != nullptr ? process.audio_inputs[0]
                                                                                           : noInput;
    const auto& output = process.audio_outputs[0];

    // Each parameter event takes effect at its own sample: the block is run in pieces
    // between the events' times, the values of each piece set before it, as the
    // renderer sets them between its blocks.
    const auto* events = process.in_events;
    const uint32_t eventCount = events != nullptr ? events->size (events) : 0;
    uint32_t position = 0;

    for (uint32_t i = 0; i < eventCount; ++i)
    {
        const auto* event = events->get (events, i);
        if (event == nullptr)
            continue;

        // A time past the block is held to its end, so the event is applied after the last sample.
        // One earlier than position is applied at once, without going back.
        const auto time = std::min (event->time, frames);
        if (time > position)
        {
            processRun (input, output, position, time);
            position = time;
        }
        // A block of zero frames still gets here, so its parameter changes are not lost.
        clapParameters->apply (*event);
    }

    if (frames > position)
        processRun (input, output, position, frames);

    // Claims no channel as constant, since nothing here tests the samples for it.
    process.audio_outputs[0].constant_mask = 0;
    return CLAP_PROCESS_CONTINUE;
}

void ClapInstance::processRun (const clap_audio_buffer_t& input, const clap_audio_buffer_t& output, uint32_t from,
                               uint32_t to) noexcept
{
    const auto n = to - from;
    float* channelData[2] = {};

    for (int c = 0; c < numChannels; ++c)
    {
        float* out = output.data32[c] + from;
        // Each channel falls back on its own: a one-channel input to a stereo instance fills the
        // first channel and leaves the second silent.
        const float* in = input.data32 != nullptr && (uint32_t) c < input.channel_count && input.data32[c] != nullptr
                              ? input.data32[c] + from
                              : nullptr;

        // The host may hand one buffer for both sides, or leave an input out (silence).
        if (in == nullptr)
            std::fill (out, out + n, 0.0f);
        else if (in != out)
            std::memmove (out, in, n * sizeof (float));

        channelData[c] = out;
    }

    // The buffer refers to the channel pointers and copies no samples, so processBlock writes its
    // result straight into the host's output.
    juce::AudioBuffer<float> block (channelData, numChannels, (int) n);
    processor->processBlock (block, noMidi);
}

// The returned tables are static and shared by all instances; null tells the host that an
// extension is not supported.
const void* ClapInstance::extension (const char* id) noexcept
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPorts;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &params;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &state;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp (id, CLAP_EXT_TAIL) == 0)
        return &tailExtension;
    return nullptr;
}
