/*
 * Synthesises a stereo demo tune at 120 BPM, sample by sample: kick, bass, filtered lead, chords
 * and hats, each shaped by the same envelope function. Pitches and envelopes are computed from the
 * time t, while the lead's filter and the hats' noise carry state from one sample to the next, so
 * samples must be made in order.
 */
#include "demo_signal.h"

#include <cmath>
#include <random>

namespace
{
constexpr double twoPi = 6.283185307179586;

// Rises linearly to 1 over attack seconds, then falls to about 0.37 after each further decay
// seconds.
double envelope (double t, double attack, double decay)
{
    return t < 0.0 ? 0.0 : (t < attack ? t / attack : std::exp (-(t - attack) / decay));
}

// A band-limited sawtooth from its first harmonics.
double saw (double phase, double frequency, double sampleRate)
{
    // Phase counts cycles, not radians. Harmonics stop below 0.45 of the sample rate to avoid
    // aliasing: 220 Hz at 8000 Hz gets 16, while at 48000 Hz the cap of 40 applies.
    double sum = 0.0;
    for (int k = 1; k * frequency < 0.45 * sampleRate && k <= 40; ++k)
        sum += std::sin (twoPi * k * phase) / k;
    return sum * 0.6;
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds)
{
    const int length = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> out (2, length);
    out.clear();

    const double beat = 0.5; // 120 BPM
    const double bassNotes[] = { 55.0, 55.0, 65.41, 49.0 };
    const double leadNotes[] = { 220.0, 246.94, 261.63, 293.66, 261.63, 246.94, 220.0, 196.0 };
    const double chordRoots[] = { 220.0, 261.63, 196.0, 174.61 };

    // The fixed seed makes the hats repeat from run to run.
    std::mt19937 rng (1);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    float hatState = 0.0f, vowelLow = 0.0f, vowelBand = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double inBeat = std::fmod (t, beat);
        const int bar = (int) (t / (4.0 * beat));

        // Kick: a falling sine with a click.
        const double kickPhase = twoPi * (45.0 * inBeat + 60.0 * 0.03 * (1.0 - std::exp (-inBeat / 0.03)));
        // The phase is the integral of a frequency falling from 45 + 60 = 105 Hz towards 45 Hz.
        const double kick = 0.8 * envelope (inBeat, 0.001, 0.18) * std::sin (kickPhase);

        const double bassFreq = bassNotes[bar % 4];
        const double bass = 0.25 * envelope (std::fmod (t, beat / 2.0), 0.005, 0.3) * saw (bassFreq * t, bassFreq, sampleRate);

        // Lead: a sawtooth through a moving vowel-like resonance.
        const double leadFreq = leadNotes[(int) (t / beat) % 8] * (1.0 + 0.004 * std::sin (twoPi * 5.5 * t));
        const double raw = saw (std::fmod (leadFreq * t, 1.0), leadFreq, sampleRate);
        const double formant = 700.0 + 500.0 * std::sin (twoPi * 0.4 * t);
        const float f = (float) (2.0 * std::sin (M_PI * formant / sampleRate));
        // The band update uses the low value just computed, so these two lines must keep their
        // order.
        vowelLow += f * vowelBand;
        vowelBand += f * ((float) raw - vowelLow - 0.15f * vowelBand);
        const double lead = 0.12 * vowelBand * envelope (std::fmod (t, beat), 0.03, 0.6);

        double chord = 0.0;
        // Root, major third and fifth in equal temperament.
        for (double ratio : { 1.0, 1.2599, 1.4983 })
            chord += std::sin (twoPi * chordRoots[bar % 4] * ratio * t);
        chord *= 0.05 * envelope (std::fmod (t, 4.0 * beat), 0.2, 1.5);

        // Hats on the off-beats: high-passed noise bursts.
        const float n = noise (rng);
        const float highPassed = n - hatState;
        hatState = n;
        // The half-beat shift starts each burst 0.25 s after the kick.
        const double hat = 0.06 * envelope (std::fmod (t + beat / 2.0, beat), 0.0005, 0.03) * highPassed;

        const double left = kick + bass + lead * 0.8 + chord * 1.1 + hat * 0.6;
        const double right = kick + bass + lead * 1.0 + chord * 0.8 + hat * 1.2;
        out.setSample (0, i, (float) (0.32 * left));
        out.setSample (1, i, (float) (0.32 * right));
    }

    return out;
}
