/*
 * Supplies the tests with the embedded model data and a repeatable stereo signal, and measures the
 * buffers that come out, by level and for samples that are not finite.
 */
#pragma once

#include "engine/depth_engine.h"
#include "engine/model/model_document.h"

#include <cmath>
#include <vector>

namespace test_support
{
// Both embedded documents, parsed once for the whole test run.
inline const nlohmann::json& document (bool highRate)
{
    // Both statics are built on the first call, whichever rate it asks for; later calls return
    // references to the same two objects.
    static const nlohmann::json lowRateDocument = model_document::embeddedLowRate();
    static const nlohmann::json highRateDocument = model_document::embeddedHighRate();
    return highRate ? highRateDocument : lowRateDocument;
}

inline std::vector<float> array (bool highRate, const char* key)
{
    return document (highRate).at (key).get<std::vector<float>>();
}

// A stereo programme-like test signal: two detuned tones and a decaying burst.
inline void fillProgramme (juce::AudioBuffer<float>& buffer, double sampleRate, int offset, float amplitude = 0.25f)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* d = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // The offset counts samples from the start of the signal, so blocks of 512 filled with
            // offsets 0, 512 and 1024 join without a jump.
            const double t = (offset + i) / sampleRate;
            // The envelope starts again every quarter of a second, having fallen to exp (-7.5),
            // about 0.0006.
            const double burst = std::exp (-30.0 * std::fmod (t, 0.25)) * std::sin (2.0 * M_PI * 2300.0 * t);
            d[i] = amplitude * (float) (0.6 * std::sin (2.0 * M_PI * (220.0 + 3.0 * c) * t) + 0.3 * std::sin (2.0 * M_PI * 1250.0 * t + c) + 0.4 * burst);
        }
    }
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel)
{
    double sum = 0.0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);

    // An empty buffer gives 0 instead of dividing by zero.
    return std::sqrt (sum / juce::jmax (1, buffer.getNumSamples()));
}
} // namespace test_support
