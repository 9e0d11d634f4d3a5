#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A short stereo arrangement for trying the effect without an input file: kick, bass,
// a sung-vowel lead, chords and hats, mixed to about −10 dBFS peaks.
juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds);
