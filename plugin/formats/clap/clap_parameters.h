#pragma once

#include <clap/clap.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The processor's seven parameters as a CLAP host sees them: plain values in their own
// units, the texts the other formats show, and each under the ID the VST3 gives it, so
// that a host that maps automation across formats finds the same number.
class ClapParameters
{
public:
    static constexpr uint32_t count = 7;

    explicit ClapParameters (juce::AudioProcessor& processor);

    bool getInfo (uint32_t index, clap_param_info_t& info) const noexcept;
    bool getValue (clap_id id, double& value) const noexcept;
    bool valueToText (clap_id id, double value, char* text, uint32_t capacity) const;
    bool textToValue (clap_id id, const char* text, double& value) const;

    // Applies a host's parameter value event; other events are not ours and are passed
    // over. Allocates nothing: the audio thread's path.
    void apply (const clap_event_header_t& event) const noexcept;
    void applyAll (const clap_input_events_t& events) const noexcept;

    // The ID of a parameter of the processor, by its identifier string.
    static clap_id idFor (const juce::String& identifier) noexcept;

private:
    juce::RangedAudioParameter* find (clap_id id, void* cookie = nullptr) const noexcept;

    struct Entry
    {
        clap_id id;
        juce::RangedAudioParameter* parameter;
    };

    std::array<Entry, count> entries;
};
