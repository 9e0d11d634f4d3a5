#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Which main-bus layouts the processor runs, and how a block's channels are laid out for
// the engine when the host's two sides differ.
namespace channel_layout
{
// Mono to mono and stereo to stereo everywhere. A VST3 host may also ask for mono in,
// stereo out or stereo in, mono out (Ardour asks the latter on a mono track with strict
// I/O), and is given them: a refused request leaves such a host running the plug-in on
// buffers that do not fit and reading silence. Other formats never ask, and are not
// offered the asymmetric pairs.
bool isSupported (const juce::AudioProcessor::BusesLayout& layout, juce::AudioProcessor::WrapperType wrapper);

// Readies a block of max (inputs, outputs) channels for the engine, which processes the
// output's channel count. An output channel with no input of its own gets a copy of the
// first input, as a mono source sounds in stereo; with more inputs than outputs the
// first input is the mono source, as the host's unused second input carries nothing.
void prepareBlock (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels) noexcept;
} // namespace channel_layout
