// What the trained models promise on the panel, measured through the whole engine
// (resampling, input filter, cell, anti-alias filter) with the embedded documents.
#include "sound_support.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace sound_support;

namespace
{
double pinkNoiseLevelDb (DepthEngine& engine, double rate, const EngineParameters& p)
{
    // Roughly pink noise (white through three one-pole sections) from a fixed seed, so
    // every setting hears the same programme.
    std::mt19937 rng (11);
    std::normal_distribution<float> white (0.0f, 1.0f);
    const int block = 512, blocks = (int) (2.0 * rate / block);
    engine.prepare (rate, block, 2, 2, p);
    juce::AudioBuffer<float> buffer (2, block);
    double b0 = 0, b1 = 0, b2 = 0, sum = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const double w = white (rng);
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            const float s = (float) (0.02 * (b0 + b1 + b2 + w * 0.1848));
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        engine.process (buffer, p);
        if (b >= blocks / 4)
            for (int i = 0; i < block; ++i)
                sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    }

    return 10.0 * std::log10 (sum);
}

} // namespace

TEST (Sound, DepthZeroIsTransparentAtEveryHostRate)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        double lowest = 0.0, highest = 0.0;
        for (double f : { 20.0, 30.0, 100.0, 300.0, 1000.0, 3000.0, 6000.0, 10000.0, 15000.0, 18000.0, 20000.0 })
        {
            const double g = gainDb (engine(), rate, f, knobs (0.0f, 0));
            EXPECT_NEAR (g, 0.0, 0.15) << rate << " Hz host, " << f << " Hz";
            lowest = std::min (lowest, g);
            highest = std::max (highest, g);
        }
        std::cout << "  " << rate << " Hz host: Depth 0 within " << lowest << " .. " << highest << " dB\n";
    }
}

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

TEST (Sound, DepthMovesTheRegionTheMarkSelects)
{
    const double centres[] = { 250.0, 790.0, 2500.0, 7900.0 };
    for (double rate : { 48000.0, 96000.0 })
        for (int mark = 1; mark <= 4; ++mark)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz host, Depth EQ " + juce::String (mark));
            const double fc = centres[mark - 1];
            const double flat = gainDb (engine(), rate, fc, knobs (0.0f, mark));
            const double front = gainDb (engine(), rate, fc, knobs (15.0f, mark)) - flat;
            const double back = gainDb (engine(), rate, fc, knobs (-15.0f, mark)) - flat;
            EXPECT_GE (front, 3.5);
            EXPECT_LE (back, -5.0);

            // Two octaves away on either side the change is much smaller: it is a region.
            for (double away : { fc / 4.0, fc * 4.0 })
            {
                if (away >= 40.0 && away <= 20000.0)
                {
                    EXPECT_LT (std::abs (gainDb (engine(), rate, away, knobs (15.0f, mark))
                                         - gainDb (engine(), rate, away, knobs (0.0f, mark))),
                               front - 1.5)
                        << away << " Hz";
                }
            }
        }
}

TEST (Sound, DepthEqOffTiltsTheWholeBand)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz host");
        const double highs = gainDb (engine(), rate, 10000.0, knobs (15.0f, 0)) - gainDb (engine(), rate, 10000.0, knobs (0.0f, 0));
        const double lows = gainDb (engine(), rate, 100.0, knobs (15.0f, 0)) - gainDb (engine(), rate, 100.0, knobs (0.0f, 0));
        EXPECT_GE (highs, 3.5);
        EXPECT_LE (lows, -3.0);
        EXPECT_LE (gainDb (engine(), rate, 10000.0, knobs (-15.0f, 0)) - gainDb (engine(), rate, 10000.0, knobs (0.0f, 0)), -5.0);
    }
}

TEST (Sound, LoudnessStaysNearlyLevelAcrossADepthSweep)
{
    for (double rate : { 48000.0, 96000.0 })
        for (int mark : { 0, 1, 2, 3, 4 })
        {
            double lowest = 1e9, highest = -1e9;
            for (float depth : { -15.0f, -10.0f, -5.0f, 0.0f, 5.0f, 10.0f, 15.0f })
            {
                const double level = pinkNoiseLevelDb (engine(), rate, knobs (depth, mark));
                lowest = std::min (lowest, level);
                highest = std::max (highest, level);
            }
            // The target spreads 1.2 to 1.4 dB; the 192 kHz model pushes "back" about 0.2 dB
            // further than the target does.
            EXPECT_LE (highest - lowest, 1.75) << rate << " Hz host, Depth EQ " << mark;
        }
}

TEST (Sound, DrivingHarderAddsGentleColour)
{
    // The target gives 1.2 to 4.5 % at full scale and under 0.1 % at -18 dBFS; the bounds
    // leave the models room around it (the 192 kHz one drives a little less at Depth 0).
    forEachColourSetting (
        [] (float, double loud, double quiet) {
            EXPECT_GE (loud, 0.7);
            EXPECT_LE (loud, 6.0);
            EXPECT_LT (quiet, 0.4);
        });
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
