#pragma once

#include "engine/linear_ramp.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Applies a gain to n samples of each channel: constant while it holds, sample by sample
// while it ramps to a new value.
inline void applyGainStage (float* const* channels, int numChannels, int n, LinearRamp& gain) noexcept
{
    if (! gain.isRamping())
    {
        if (gain.value() != 1.0f)
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (channels[c], gain.value(), n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float g = gain.next();
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= g;
    }
}
