#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The saved state: the bytes "VC2!", a 32-bit little-endian length, the parameter tree
// as one line of XML and a terminating zero.
namespace plugin_state
{
// write() writes a few hundred bytes of text, two elements deep. Longer or deeper text
// is not ours, and such a block is ignored: the bounds keep any block cheap to refuse.
constexpr int maximumTextLength = 1 << 20;
constexpr int maximumDepth = 16;

void write (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destination);

// As write(), but without the one parameter: restore() then leaves that parameter as it
// is (the host presets leave "Bypass" alone).
void writeWithout (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::MemoryBlock& destination);

// Restores the parameters from a saved block. The block is read by a reader of its own
// that is safe on any bytes and takes only what write() writes: the header, UTF-8 text,
// an optional XML declaration and a root element of the tree's type (any letter case)
// whose "PARAM" children carry an "id" and a "value". Other elements are skipped and
// not kept. A block that cannot be used (too short, another magic number, a length of 0
// or less, text that is not well-formed, too deeply nested or too long, another root)
// changes nothing; returns whether the block was taken.
//
// Each parameter named with a finite number is set, clamped to its range and snapped to
// a legal value, through setValueNotifyingHost, so that hosts read exactly that value;
// a parameter that is not named or whose value is not a number keeps its value.
bool restore (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes);

// Whether restore() would take the block, without changing anything: for the formats,
// which must tell their host that a block was refused.
bool isTaken (const juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes);
} // namespace plugin_state
