#pragma once

// Measuring the engine with the embedded documents: sines in, the complex amplitude
// of the output's harmonics out.
#include "test_support.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace sound_support
{
inline constexpr double pi = 3.14159265358979323846;

inline EngineParameters knobs (float depth, int depthEqMark)
{
    EngineParameters p;
    p.depth = depth;
    p.depthEqSwitch = depthEqMark > 0 ? 1.0f : 0.0f;
    p.depthEq = depthEqMark > 0 ? (float) depthEqMark : 1.0f;
    return p;
}

// Runs a stereo sine through a freshly prepared engine and returns the complex
// amplitude of the output at each requested harmonic, relative to the input's
// amplitude, measured over the second half of half a second through a Hann window
// (so the fundamental does not leak into the harmonics' bins).
inline std::vector<std::complex<double>> harmonics (DepthEngine& engine, double rate, double frequency, double amplitude,
                                                    const EngineParameters& p, int count)
{
    const int block = 512;
    const int blocks = (int) (0.5 * rate / block);
    engine.prepare (rate, block, 2, 2, p);
    juce::AudioBuffer<float> buffer (2, block);
    std::vector<double> output;

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, (float) (amplitude * std::sin (2.0 * pi * frequency * (b * block + i) / rate)));

        engine.process (buffer, p);
        if (b >= blocks / 2)
            for (int i = 0; i < block; ++i)
                output.push_back (buffer.getSample (0, i));
    }

    const int first = (blocks / 2) * block;
    const size_t n = output.size();
    std::vector<std::complex<double>> sums ((size_t) count);
    double weights = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) n);
        const double phase = 2.0 * pi * frequency * (double) (first + (int) i) / rate;
        for (int k = 0; k < count; ++k)
            sums[(size_t) k] += w * output[i] * std::polar (1.0, -(k + 1) * phase);
        weights += w;
    }

    for (auto& s : sums)
        s *= 2.0 / (weights * amplitude);
    return sums;
}

inline double gainDb (DepthEngine& engine, double rate, double frequency, const EngineParameters& p, double amplitude = 0.125)
{
    return 20.0 * std::log10 (std::abs (harmonics (engine, rate, frequency, amplitude, p, 1)[0]));
}

inline double thdPercent (DepthEngine& engine, double rate, double amplitude, const EngineParameters& p)
{
    const auto h = harmonics (engine, rate, 1000.0, amplitude, p, 9);
    double power = 0.0;
    for (size_t k = 1; k < h.size(); ++k)
        power += std::norm (h[k]);
    return 100.0 * std::sqrt (power) / std::abs (h[0]);
}

// One engine for a whole test run: every measurement prepares it afresh.
inline DepthEngine& engine()
{
    static DepthEngine e;
    return e;
}

// THD of a 1 kHz sine at 0 dBFS and at -18 dBFS, at the settings the drive is checked
// at: both models, every Depth EQ setting, Depth -15, 0 and +15.
template <typename Check>
void forEachColourSetting (Check check)
{
    for (double rate : { 48000.0, 96000.0 })
        for (int mark : { 0, 1, 2, 3, 4 })
            for (float depth : { -15.0f, 0.0f, 15.0f })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz host, Depth " + juce::String (depth) + ", Depth EQ "
                              + juce::String (mark));
                const double loud = thdPercent (engine(), rate, 1.0, knobs (depth, mark));
                const double quiet = thdPercent (engine(), rate, std::pow (10.0, -18.0 / 20.0), knobs (depth, mark));
                check (depth, loud, quiet);
            }
}
} // namespace sound_support
