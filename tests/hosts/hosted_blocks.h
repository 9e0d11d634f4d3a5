#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <stdexcept>
#include <string>

// Runs input through a hosted plug-in block by block, as a host's audio thread would, and
// returns what comes out. The blocks have as many channels as the plug-in's larger side;
// channels the input lacks are silent. input's length is a whole number of blocks.
// hostBypass processes through the host's own bypass instead.
inline juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                                 int blockSize, bool hostBypass = false)
{
    const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (channels, input.getNumSamples());
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        block.clear();
        for (int c = 0; c < input.getNumChannels() && c < channels; ++c)
            block.copyFrom (c, 0, input, c, start, blockSize);

        if (hostBypass)
            instance.processBlockBypassed (block, midi);
        else
            instance.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, start, block, c, 0, blockSize);
    }

    return out;
}

// A hosted plug-in's parameter by the name the host shows.
inline juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const char* name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return *p;

    throw std::runtime_error (std::string ("no parameter named ") + name);
}
