/*
 * Tests the host's bus layouts and, per block, copies the first input into output channels that
 * lack one.
 */
#include "plugin/channel_layout.h"

namespace channel_layout
{
namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

bool isSupported (const juce::AudioProcessor::BusesLayout& layout, juce::AudioProcessor::WrapperType wrapper)
{
    const auto input = layout.getMainInputChannelSet();
    const auto output = layout.getMainOutputChannelSet();

    if (! isMonoOrStereo (output))
        return false;

    // The output is known to be mono or stereo by now, so an equal input is too.
    if (input == output)
        return true;

    return wrapper == juce::AudioProcessor::wrapperType_VST3 && isMonoOrStereo (input);
}

void prepareBlock (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels) noexcept
{
    const int channels = buffer.getNumChannels();

    // Two inputs to one output copies nothing: channel 0 is already the source.
    if (numInputChannels < 1 || numInputChannels >= numOutputChannels || channels <= numInputChannels)
        return;

    // Mono to stereo fills channel 1 only.
    for (int c = numInputChannels; c < juce::jmin (numOutputChannels, channels); ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, buffer.getNumSamples());
}
} // namespace channel_layout
