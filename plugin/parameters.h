#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The seven host-automatable parameters. Identifier and display name are the same
// string; the order here is the host's parameter index.
namespace parameter_ids
{
inline constexpr const char* inputGain = "Input Gain";
inline constexpr const char* outputGain = "Output Gain";
inline constexpr const char* depth = "Depth";
inline constexpr const char* depthEq = "Depth EQ";
inline constexpr const char* depthEqSwitch = "Depth EQ Switch";
inline constexpr const char* ioLinkSwitch = "IO Link Switch";
inline constexpr const char* bypass = "Bypass";

inline constexpr const char* all[] = { inputGain, outputGain, depth, depthEq, depthEqSwitch, ioLinkSwitch, bypass };
} // namespace parameter_ids

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
