// What Depth promises on the panel (it sounds like distance), measured through the whole
// engine (resampling, input filter, cell, anti-alias filter) with the embedded documents.
// make_models.sh runs these on newly trained documents before it keeps them.
#include "sound_support.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <map>
#include <gtest/gtest.h>
#include <random>

using namespace sound_support;

TEST (DistanceSound, DepthZeroIsTransparentAtEveryHostRate)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        double lowest = 0.0, highest = 0.0;
        for (int mark = 0; mark <= 4; ++mark)
            for (double f : { 20.0, 30.0, 100.0, 300.0, 1000.0, 3000.0, 6000.0, 10000.0, 15000.0, 18000.0, 20000.0 })
            {
                const double g = gainDb (engine(), rate, f, knobs (0.0f, mark));
                EXPECT_NEAR (g, 0.0, 0.15) << rate << " Hz host, Depth EQ " << mark << ", " << f << " Hz";
                lowest = std::min (lowest, g);
                highest = std::max (highest, g);
            }
        std::cout << "  " << rate << " Hz host: Depth 0 within " << lowest << " .. " << highest << " dB\n";
    }
}

namespace
{
// Responses and loudness from a periodic programme-like noise: two periods through
// the engine, the second measured. In the periodic steady state the output's
// spectrum is the input's times |H|² bin by bin, whatever the latency. Both channels
// carry the same noise, as centre-panned sources do: whatever the cell leaks from one
// channel into the other adds in phase.
constexpr int noiseOrder = 16;
constexpr int noiseSize = 1 << noiseOrder;

// The reference programme: pink noise with one pole at 1 kHz (speech and music
// fall about 6 dB per octave above it) and two high-pass poles at 50 Hz, at
// -30 dBFS RMS, so the drive is out of the way.
const std::vector<float>& programmeNoise (double rate)
{
    static std::map<double, std::vector<float>> cache;
    auto& noise = cache[rate];
    if (! noise.empty())
        return noise;

    std::mt19937 rng (11);
    std::normal_distribution<float> white (0.0f, 1.0f);
    std::vector<std::complex<float>> samples ((size_t) noiseSize), spectrum ((size_t) noiseSize);
    for (auto& v : samples)
        v = { white (rng), 0.0f };
    juce::dsp::FFT fft (noiseOrder);
    fft.perform (samples.data(), spectrum.data(), false);
    for (int k = 0; k < noiseSize; ++k)
    {
        const double f = std::min (k, noiseSize - k) * rate / noiseSize;
        const double shape = f < 15.0 || f > 23000.0 ? 0.0
                                                     : 1.0 / std::sqrt (f) / std::sqrt (1.0 + std::pow (f / 1000.0, 2.0))
                                                           * std::pow (f / 50.0, 2.0) / (1.0 + std::pow (f / 50.0, 2.0));
        spectrum[(size_t) k] *= (float) shape;
    }
    fft.perform (spectrum.data(), samples.data(), true);
    noise.resize ((size_t) noiseSize);
    double sum = 0.0;
    for (int i = 0; i < noiseSize; ++i)
        sum += std::pow (noise[(size_t) i] = samples[(size_t) i].real(), 2.0);
    const auto scale = (float) (std::pow (10.0, -30.0 / 20.0) / std::sqrt (sum / noiseSize));
    for (auto& v : noise)
        v *= scale;
    return noise;
}

std::vector<double> powerSpectrum (std::vector<float> x)
{
    juce::dsp::FFT fft (noiseOrder);
    x.resize ((size_t) 2 * noiseSize, 0.0f);
    fft.performFrequencyOnlyForwardTransform (x.data());
    std::vector<double> power ((size_t) noiseSize / 2);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) x[k] * x[k];
    return power;
}

const std::vector<double>& programmePower (double rate)
{
    static std::map<double, std::vector<double>> cache;
    auto& power = cache[rate];
    if (power.empty())
        power = powerSpectrum (programmeNoise (rate));
    return power;
}

// The engine's |H|² per bin up to half the host rate, one knob setting.
std::vector<double> noiseResponse (double rate, const EngineParameters& p)
{
    const auto& x = programmeNoise (rate);
    const int block = 512;
    engine().prepare (rate, block, 2, 2, p);
    juce::AudioBuffer<float> buffer (2, block);
    std::vector<float> y ((size_t) noiseSize);
    for (int start = 0; start < 2 * noiseSize; start += block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, x[(size_t) ((start + i) % noiseSize)]);
        engine().process (buffer, p);
        if (start >= noiseSize)
            for (int i = 0; i < block; ++i)
                y[(size_t) (start - noiseSize + i)] = buffer.getSample (0, i);
    }

    const auto& in = programmePower (rate);
    auto out = powerSpectrum (y);
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = in[k] > 0.0 ? out[k] / in[k] : 0.0;
    return out;
}

// Third-octave centres from 20 Hz to 20 kHz; the top band stops at 20 kHz, where a
// host-rate conversion rolls off.
std::vector<double> thirdOctaves()
{
    std::vector<double> centres;
    for (int i = -17; i <= 13; ++i)
        centres.push_back (1000.0 * std::pow (2.0, i / 3.0));
    return centres;
}

size_t nearestThird (double hz)
{
    const auto c = thirdOctaves();
    size_t best = 0;
    for (size_t i = 0; i < c.size(); ++i)
        if (std::abs (std::log (c[i] / hz)) < std::abs (std::log (c[best] / hz)))
            best = i;
    return best;
}

// The response of one setting against Depth 0 on the same mark, dB per third-octave.
std::vector<double> thirdsAgainstDepthZero (double rate, float depth, int mark)
{
    const auto h = noiseResponse (rate, knobs (depth, mark));
    const auto h0 = noiseResponse (rate, knobs (0.0f, mark));
    std::vector<double> out;
    for (double c : thirdOctaves())
    {
        double sum = 0.0, sum0 = 0.0;
        for (size_t k = 1; k < h.size(); ++k)
        {
            const double f = (double) k * rate / noiseSize;
            if (f >= c * std::pow (2.0, -1.0 / 6.0) && f < std::min (c * std::pow (2.0, 1.0 / 6.0), 20000.0))
            {
                sum += h[k];
                sum0 += h0[k];
            }
        }
        out.push_back (10.0 * std::log10 (sum / sum0));
    }
    return out;
}

// |K|² of the ITU-R BS.1770 K-weighting, from its 48 kHz design.
double kWeighting (double hz)
{
    const std::complex<double> z = std::polar (1.0, -2.0 * pi * hz / 48000.0);
    const auto biquad = [&] (double b0, double b1, double b2, double a1, double a2) { return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z); };
    return std::norm (biquad (1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585)
                      * biquad (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621));
}

// Loudness of the reference programme through one setting, against the dry
// programme, dB: K-weighted power from 20 Hz to 20 kHz.
double referenceLoudnessDb (double rate, const EngineParameters& p)
{
    const auto h = noiseResponse (rate, p);
    const auto& in = programmePower (rate);
    double wet = 0.0, dry = 0.0;
    for (size_t k = 1; k < h.size(); ++k)
    {
        const double f = (double) k * rate / noiseSize;
        if (f >= 20.0 && f <= 20000.0)
        {
            wet += in[k] * h[k] * kWeighting (f);
            dry += in[k] * kWeighting (f);
        }
    }
    return 10.0 * std::log10 (wet / dry);
}

// ISO 9613-1 pure-tone air absorption at 20 °C and 50 % relative humidity, dB per metre.
double isoAirDbPerMetre (double f)
{
    const double t = 293.15, t0 = 293.15, t01 = 273.16, humidity = 50.0;
    const double h = humidity * std::pow (10.0, -6.8346 * std::pow (t01 / t, 1.261) + 4.6151);
    const double frO = 24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h);
    const double frN = std::pow (t / t0, -0.5) * (9.0 + 280.0 * h * std::exp (-4.170 * (std::pow (t / t0, -1.0 / 3.0) - 1.0)));
    return 8.686 * f * f
           * (1.84e-11 * std::sqrt (t / t0)
              + std::pow (t / t0, -2.5)
                    * (0.01275 * std::exp (-2239.1 / t) / (frO + f * f / frO) + 0.1068 * std::exp (-3352.0 / t) / (frN + f * f / frN)));
}

constexpr double metresAtFullBack = 40.0;
const char* const markNames[] = { "off", "LF", "LM", "HM", "HF" };
} // namespace

// 48 kHz hosts hear the 96 kHz model, 96 kHz hosts the 192 kHz one.
class DistanceSoundAtEachModel : public ::testing::TestWithParam<double>
{
};

INSTANTIATE_TEST_SUITE_P (Hosts, DistanceSoundAtEachModel, ::testing::Values (48000.0, 96000.0));

TEST_P (DistanceSoundAtEachModel, ForwardLiftsTheMarkMostAndBackCutsIt)
{
    const double centres[] = { 250.0, 790.0, 2500.0, 7900.0 };
    const auto bands = thirdOctaves();
    for (int mark = 1; mark <= 4; ++mark)
    {
        SCOPED_TRACE (markNames[mark]);
        const size_t at = nearestThird (centres[mark - 1]);
        const auto front = thirdsAgainstDepthZero (GetParam(), 15.0f, mark);
        const auto back = thirdsAgainstDepthZero (GetParam(), -15.0f, mark);
        const auto peak = (size_t) std::distance (front.begin(), std::max_element (front.begin(), front.end()));
        EXPECT_GE (front[at], 6.0);
        EXPECT_LE (std::abs ((int) peak - (int) at), 1) << "largest lift " << front[peak] << " dB at " << bands[peak] << " Hz";
        EXPECT_LE (back[at], -5.0);
        std::cout << "  " << GetParam() << " Hz host, " << markNames[mark] << ": +15 lifts the mark " << front[at]
                  << " dB (largest " << front[peak] << " at " << bands[peak] << " Hz), -15 cuts it " << back[at] << " dB\n";
    }
}

TEST_P (DistanceSoundAtEachModel, WithTheSwitchOffBackIsAirAbsorption)
{
    const auto bands = thirdOctaves();
    const auto back = thirdsAgainstDepthZero (GetParam(), -15.0f, 0);
    const size_t oneKilohertz = nearestThird (1000.0);
    double worst = 0.0;
    for (size_t i = oneKilohertz; bands[i] <= 10500.0; ++i)
    {
        const double iso = -(isoAirDbPerMetre (bands[i]) - isoAirDbPerMetre (1000.0)) * metresAtFullBack;
        worst = std::max (worst, std::abs (back[i] - back[oneKilohertz] - iso));
    }
    EXPECT_LE (worst, 1.0);
    // Forward with the switch off is brighter: the high shelf's lift.
    EXPECT_GE (thirdsAgainstDepthZero (GetParam(), 15.0f, 0)[nearestThird (10000.0)], 4.0);
    std::cout << "  " << GetParam() << " Hz host: -15 within " << worst << " dB of ISO 9613-1 at " << metresAtFullBack
              << " m, 1 .. 10 kHz\n";
}

TEST_P (DistanceSoundAtEachModel, BackDarkensStepByStepWithoutANotch)
{
    const size_t from = nearestThird (2000.0), tenKilohertz = nearestThird (10000.0);
    for (int mark = 0; mark <= 4; ++mark)
    {
        SCOPED_TRACE (markNames[mark]);
        double previousTen = 0.0, largestRise = 0.0;
        for (float depth : { -1.0f, -3.0f, -6.0f, -9.0f, -12.0f, -15.0f })
        {
            const auto r = thirdsAgainstDepthZero (GetParam(), depth, mark);
            // A notch shows as a rise after its dip.
            double lowest = r[from];
            for (size_t i = from; i < r.size(); ++i)
            {
                lowest = std::min (lowest, r[i]);
                largestRise = std::max (largestRise, r[i] - lowest);
            }
            EXPECT_LT (r[tenKilohertz], previousTen) << "10 kHz at Depth " << depth;
            previousTen = r[tenKilohertz];
        }
        EXPECT_LE (largestRise, 1.5);
    }
}

TEST_P (DistanceSoundAtEachModel, EachDepthStepMovesLoudnessTheSameWay)
{
    for (int mark = 0; mark <= 4; ++mark)
    {
        SCOPED_TRACE (markNames[mark]);
        std::vector<double> levels;
        for (int depth = -15; depth <= 15; ++depth)
            levels.push_back (referenceLoudnessDb (GetParam(), knobs ((float) depth, mark)));
        double smallest = 1e9, largest = -1e9;
        for (size_t i = 1; i < levels.size(); ++i)
        {
            const double step = levels[i] - levels[i - 1];
            EXPECT_GT (step, 0.0) << "Depth " << (int) i - 16 << " to " << (int) i - 15;
            EXPECT_LE (step, 0.6) << "Depth " << (int) i - 16 << " to " << (int) i - 15;
            smallest = std::min (smallest, step);
            largest = std::max (largest, step);
        }
        // Forward is louder and back quieter by a few dB (the target: +2.5 to +5.3 and -3.0
        // to -3.8 on this spectrum).
        EXPECT_GE (levels.back(), 2.0);
        EXPECT_LE (levels.front(), -2.5);
        std::cout << "  " << GetParam() << " Hz host, " << markNames[mark] << ": " << levels.front() << " .. "
                  << levels.back() << " dB, steps " << smallest << " .. " << largest << "\n";
    }
}

TEST (DistanceSound, DrivingHarderAddsGentleColour)
{
    forEachColourSetting (
        [] (float depth, double loud, double quiet) {
            if (depth == 0.0f)
            {
                // The colour a user hears at the neutral setting: audible when driven, gone at a
                // normal level.
                EXPECT_GE (loud, 1.0);
                EXPECT_LE (loud, 5.0);
                EXPECT_LT (quiet, 0.3);
            }
            else
            {
                // The drive follows Depth (the target gives 1.2 to 4.6 % at full scale and under
                // 0.1 % at -18 dBFS): never harsh, and clean at a normal level.
                EXPECT_LE (loud, 6.0);
                EXPECT_LT (quiet, 0.4);
            }
        });
}
