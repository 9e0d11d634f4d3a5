#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The saved state: the bytes "VC2!", a 32-bit little-endian length, the parameter tree
// as one line of XML and a terminating zero.
namespace plugin_state
{
void write (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destination);

// Restores the tree from a saved block. A block that cannot be used (too short, another
// magic number, a length of 0 or less, broken XML, another root element) changes
// nothing; returns whether the block was taken.
bool restore (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes);
} // namespace plugin_state
