#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Applies a gain to the first n samples of every channel. A gain that differs from the
// one applied last is reached by a linear ramp over the block, whose last sample stays one
// step short of it; the next block applies it in full.
inline void applyGainStage (juce::AudioBuffer<float>& buffer, int n, float& previousGain, float gain) noexcept
{
    if (gain == previousGain)
    {
        buffer.applyGain (0, n, gain);
    }
    else
    {
        buffer.applyGainRamp (0, n, previousGain, gain);
        previousGain = gain;
    }
}
