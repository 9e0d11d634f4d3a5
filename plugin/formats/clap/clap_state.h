#pragma once

#include <clap/stream.h>

#include <juce_audio_processors/juce_audio_processors.h>

// The processor's saved state through a CLAP host's streams: the same bytes the VST3
// and the LV2 keep, so that a session's state moves between the formats.
namespace clap_state
{
// Whether every byte reached the stream.
bool save (juce::AudioProcessor& processor, const clap_ostream_t& stream);

// Reads the stream to its end and restores the block if the state reader takes it.
// A block it would refuse, a read error or more bytes than a state holds change
// nothing and give false.
bool load (juce::AudioProcessor& processor, const juce::AudioProcessorValueTreeState& state,
           const clap_istream_t& stream);
} // namespace clap_state
