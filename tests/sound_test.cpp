// What holds whatever the models learnt: the host-rate conversion is clean and Depth
// automation does not click. Measured through the whole engine with the embedded
// documents; what Depth does to the sound is in distance_sound_test.cpp.
#include "sound_support.h"

#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <gtest/gtest.h>

using namespace sound_support;

// The conversion adds no tones of its own: besides the tone and its harmonics (the
// model's drive), nothing from 20 Hz to 20 kHz comes within 90 dB of a -20 dBFS tone.
TEST (Sound, ConversionAddsNoTonesOfItsOwn)
{
    constexpr int order = 16, size = 1 << order;
    juce::dsp::FFT fft (order);
    // A Kaiser window (beta 20): sidelobes far below what is measured, a main lobe of
    // about ±7 bins.
    std::vector<float> window (size);
    for (int i = 0; i < size; ++i)
    {
        const double u = 2.0 * i / (size - 1) - 1.0;
        window[(size_t) i] = (float) (std::cyl_bessel_i (0.0, 20.0 * std::sqrt (1.0 - u * u)) / std::cyl_bessel_i (0.0, 20.0));
    }

    for (double rate : { 44100.0, 48000.0 })
    {
        double worstOverTones = -300.0;
        for (double f : { 20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 19000.0, 20000.0 })
        {
            const int block = 512, settle = 16 * block;
            const EngineParameters p = knobs (0.0f, 1);
            engine().prepare (rate, block, 2, 2, p);
            std::vector<float> spectrum ((size_t) 2 * size, 0.0f);
            juce::AudioBuffer<float> buffer (2, block);

            for (int start = 0; start < settle + size; start += block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (c, i, (float) (0.1 * std::sin (2.0 * pi * f * (start + i) / rate)));
                engine().process (buffer, p);
                for (int i = 0; i < block; ++i)
                    if (start + i >= settle && start + i < settle + size)
                        spectrum[(size_t) (start + i - settle)] = buffer.getSample (0, i) * window[(size_t) (start + i - settle)];
            }

            fft.performFrequencyOnlyForwardTransform (spectrum.data());
            const double binHz = rate / size;
            const auto toneBin = (size_t) std::lround (f / binHz);
            float tone = 0.0f;
            for (size_t k = toneBin - std::min<size_t> (toneBin, 3); k <= toneBin + 3; ++k)
                tone = std::max (tone, spectrum[k]);

            float worst = 0.0f;
            double worstHz = 0.0;
            for (size_t k = (size_t) std::ceil (20.0 / binHz); (double) k * binHz <= 20000.0; ++k)
            {
                // Skip the tone and its harmonics below the host's Nyquist frequency.
                const double hz = (double) k * binHz;
                const double nearestHarmonic = std::max (1.0, std::round (hz / f)) * f;
                if (std::abs (hz - nearestHarmonic) < 12.0 * binHz + 1.0)
                    continue;
                if (spectrum[k] > worst)
                {
                    worst = spectrum[k];
                    worstHz = hz;
                }
            }

            EXPECT_LT (20.0 * std::log10 (worst / tone), -90.0) << rate << " Hz host, tone " << f << " Hz, worst at " << worstHz;
            worstOverTones = std::max (worstOverTones, 20.0 * std::log10 (worst / tone));
        }
        std::cout << "  " << rate << " Hz host: the largest other component " << worstOverTones << " dB\n";
    }
}

namespace
{
// Share of a tone's output energy above 5 kHz, in dB, while Depth follows depthAt (block).
double energyAboveFiveKilohertzDb (std::function<float (int)> depthAt)
{
    const double rate = 48000.0;
    const int block = 512, order = 17, blocks = 8 + (1 << order) / block;
    DepthEngine& e = engine();
    e.prepare (rate, block, 2, 2, knobs (depthAt (0), 0));
    juce::AudioBuffer<float> buffer (2, block);
    std::vector<float> out ((size_t) 2 << order, 0.0f);

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, (float) (0.25 * std::sin (2.0 * pi * 300.0 * (b * block + i) / rate)));
        e.process (buffer, knobs (depthAt (b), 0));
        if (b >= 8)
            for (int i = 0; i < block && (b - 8) * block + i < (1 << order); ++i)
                out[(size_t) ((b - 8) * block + i)] = buffer.getSample (0, i);
    }

    const int n = 1 << order;
    for (int i = 0; i < n; ++i)
        out[(size_t) i] *= (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / n));
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (out.data());
    double total = 0.0, high = 0.0;
    for (int k = 1; k < n / 2; ++k)
    {
        const double p = (double) out[(size_t) k] * out[(size_t) k];
        total += p;
        if (k * rate / n >= 5000.0)
            high += p;
    }
    return 10.0 * std::log10 (high / total);
}
} // namespace

TEST (Sound, DepthSweepsAreFreeOfClicks)
{
    const double still = energyAboveFiveKilohertzDb ([] (int) { return 15.0f; });
    const double ramp = energyAboveFiveKilohertzDb ([] (int b) { return -15.0f + 30.0f * (float) b / 263.0f; });
    const double jumps = energyAboveFiveKilohertzDb ([] (int b) { return b % 2 == 0 ? -15.0f : 15.0f; });
    // Automation at any realistic speed adds nothing above the tone's own harmonics; even
    // full-range jumps every block (10.7 ms) stay far below hearing, because the weights
    // glide sample by sample.
    RecordProperty ("energy_above_5k_db", (juce::String (still, 1) + " held, " + juce::String (ramp, 1) + " ramp, "
                                           + juce::String (jumps, 1) + " jumps")
                                              .toStdString());
    EXPECT_LT (still, -110.0);
    EXPECT_LT (ramp, still + 6.0);
    EXPECT_LT (jumps, -70.0);
}
