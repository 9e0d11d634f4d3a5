#include "engine/rate/rate_conversion.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>
#include <cmath>
#include <iostream>
#include <random>
#include <utility>
#include <vector>

namespace
{
// The conversion alone, host rate to internal rate and straight back, over a whole
// signal in blocks of the given sizes (cycled).
std::vector<float> roundTrip (const std::vector<float>& input, double hostRate, const std::vector<int>& blocks,
                              int* latency = nullptr)
{
    const double internalRate = hostRate > 48000.0 ? 192000.0 : 96000.0;
    int maxBlock = 1;
    for (int b : blocks)
        maxBlock = std::max (maxBlock, b);

    RateConversion conversion;
    conversion.prepare (hostRate, internalRate, 1, maxBlock);
    if (latency != nullptr)
        *latency = conversion.latencySamples();

    std::vector<float> output (input.size()), internal ((size_t) conversion.maxInternalSamplesPerBlock());
    size_t position = 0;

    for (size_t k = 0; position < input.size(); ++k)
    {
        const int n = (int) std::min<size_t> ((size_t) blocks[k % blocks.size()], input.size() - position);
        const float* in[] = { input.data() + position };
        float* mid[] = { internal.data() };
        float* out[] = { output.data() + position };
        const int m = conversion.toInternal (in, n, mid);
        conversion.toHost (mid, m, out, n);
        position += (size_t) n;
    }

    return output;
}

struct ToneFit
{
    double gainDb;   // the tone's level out against in
    double phase;    // radians, against the input delayed by the latency
    double residual; // everything else, against the tone, in dB
};

// Least-squares fit of the input tone, delayed by the latency, to the output's settled
// part; what the fit leaves is everything the conversion added.
ToneFit fitTone (const std::vector<float>& out, double frequency, double rate, double amplitude, int latency, int from)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    const double w = 2.0 * M_PI * frequency / rate;

    for (size_t j = (size_t) from; j < out.size(); ++j)
    {
        const double s = std::sin (w * ((double) j - latency)), c = std::cos (w * ((double) j - latency));
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += out[j] * s;
        yc += out[j] * c;
    }

    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;

    double residual = 0.0;
    for (size_t j = (size_t) from; j < out.size(); ++j)
    {
        const double e = out[j] - (a * std::sin (w * ((double) j - latency)) + b * std::cos (w * ((double) j - latency)));
        residual += e * e;
    }

    const double tone = std::hypot (a, b);
    const double residualRms = std::sqrt (residual / (double) (out.size() - (size_t) from));
    return { 20.0 * std::log10 (tone / amplitude), std::atan2 (b, a), 20.0 * std::log10 (residualRms / (tone / std::sqrt (2.0))) };
}
// The amplitudes of sinusoids at the given frequencies, fitted together by least squares
// to x[from …]: fitted together, a tone 100 dB above a component leaks nothing into it.
std::vector<double> amplitudesAt (const std::vector<float>& x, const std::vector<double>& frequencies, double rate, size_t from)
{
    const auto n = (Eigen::Index) (x.size() - from), k = (Eigen::Index) frequencies.size();
    Eigen::MatrixXd basis (n, 2 * k);
    Eigen::VectorXd y (n);
    for (Eigen::Index j = 0; j < n; ++j)
    {
        y[j] = x[from + (size_t) j];
        for (Eigen::Index i = 0; i < k; ++i)
        {
            const double phase = 2.0 * M_PI * frequencies[(size_t) i] / rate * (double) j;
            basis (j, 2 * i) = std::sin (phase);
            basis (j, 2 * i + 1) = std::cos (phase);
        }
    }

    const Eigen::VectorXd c = (basis.transpose() * basis).ldlt().solve (basis.transpose() * y);
    std::vector<double> amplitudes;
    for (Eigen::Index i = 0; i < k; ++i)
        amplitudes.push_back (std::hypot (c[2 * i], c[2 * i + 1]));
    return amplitudes;
}
} // namespace

TEST (RateConversion, RatiosAreExactWhereTheRatesAllow)
{
    struct Case
    {
        double in, out;
        int up, down;
    };
    const Case cases[] = { { 48000.0, 96000.0, 2, 1 }, { 44100.0, 96000.0, 320, 147 }, { 96000.0, 44100.0, 147, 320 }, { 192000.0, 192000.0, 1, 1 }, { 384000.0, 192000.0, 1, 2 }, { 11025.0, 96000.0, 1280, 147 } };
    for (const auto& c : cases)
    {
        const auto r = ResamplingRatio::between (c.in, c.out);
        EXPECT_EQ (r.up, c.up) << c.in;
        EXPECT_EQ (r.down, c.down) << c.in;
    }

    // A rate that does not divide evenly gets the nearest ratio with terms that fit.
    for (double odd : { 44101.0, 47999.5, 96000.123 })
    {
        const auto r = ResamplingRatio::between (odd, 96000.0);
        EXPECT_LE (r.up, 4096);
        EXPECT_LE (r.down, 4096);
        EXPECT_NEAR (odd * r.up / r.down / 96000.0, 1.0, 3.0e-5) << odd << ": within a twentieth of a cent";
    }
}

// Every rate from 8 to 384 kHz: a tone comes back at its level and in phase with the
// input delayed by the latency, and whatever else comes back, at any frequency (images
// of the conversion, aliases), is at least 90 dB down.
TEST (RateConversion, RoundTripIsTransparentAndCleanAtEveryRate)
{
    const double rates[] = { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };

    for (double rate : rates)
    {
        const double top = std::min (20000.0, 0.45 * rate);
        int latency = 0;

        for (double f : { 20.0, 1000.0, 0.5 * top, 0.8 * top, 0.95 * top, top })
        {
            const double amplitude = 0.1; // -20 dBFS
            std::vector<float> in ((size_t) std::max (8192.0, rate / f * 6.0 + 4096.0));
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = (float) (amplitude * std::sin (2.0 * M_PI * f * (double) i / rate));

            const auto out = roundTrip (in, rate, { 512 }, &latency);
            const auto fit = fitTone (out, f, rate, amplitude, latency, 2 * latency + 64);
            EXPECT_NEAR (fit.gainDb, 0.0, 0.02) << rate << " Hz, tone " << f;
            EXPECT_NEAR (fit.phase, 0.0, 1.0e-3) << rate << " Hz, tone " << f;
            EXPECT_LT (fit.residual, -90.0) << rate << " Hz, tone " << f;
        }
    }
}

TEST (RateConversion, ImpulseComesBackAtTheLatencyWhateverTheBlocks)
{
    std::mt19937 rng (3);
    for (double rate : { 8000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        std::vector<float> in (4096, 0.0f);
        in[1000] = 1.0f;

        int latency = -1;
        const auto whole = roundTrip (in, rate, { 512 }, &latency);
        const auto peak = std::max_element (whole.begin(), whole.end(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - whole.begin(), 1000 + latency) << rate;
        if (rate >= 44100.0)
        {
            EXPECT_LT (latency, rate / 1000.0 * 2.0) << rate << ": under 2 ms";
        }

        // Any cut of the stream gives the same samples, to the bit.
        std::vector<int> random;
        for (int i = 0; i < 64; ++i)
            random.push_back (std::uniform_int_distribution<int> (1, 512) (rng));
        for (const auto& blocks : { std::vector<int> { 1 }, std::vector<int> { 7 }, random })
            EXPECT_EQ (roundTrip (in, rate, blocks), whole) << rate;
    }
}

// The latency each rate has always reported stays, whichever filters now serve the rate:
// hosts keep it with their sessions.
TEST (RateConversion, LatencyPerRateIsTheOneHostsKnow)
{
    const std::pair<double, int> cases[] = { { 8000.0, 58 }, { 11025.0, 65 }, { 22050.0, 65 }, { 32000.0, 58 }, { 44100.0, 65 }, { 48000.0, 35 }, { 88200.0, 11 }, { 96000.0, 10 }, { 176400.0, 9 }, { 192000.0, 0 }, { 384000.0, 19 } };
    for (const auto& [rate, latency] : cases)
        for (int block : { 1, 64, 512, 4096 })
        {
            RateConversion conversion;
            conversion.prepare (rate, rate > 48000.0 ? 192000.0 : 96000.0, 2, block);
            EXPECT_EQ (conversion.latencySamples(), latency) << rate << " Hz, blocks of " << block;
        }
}

// On the way in, whatever the conversion adds to a tone (its images, at any frequency up
// to the internal Nyquist frequency) is at least 90 dB below it: the model hears nothing
// the host did not send. The round trip cannot show this: the way back removes images.
TEST (RateConversion, WayInAddsNothingAudibleOrUltrasonic)
{
    for (double rate : { 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        const double internalRate = rate > 48000.0 ? 192000.0 : 96000.0;
        const double top = std::min (20000.0, 0.45 * rate);
        double worst = -300.0;

        for (double f : { 1000.0, 0.5 * top, 0.9 * top, top })
        {
            RateConversion conversion;
            conversion.prepare (rate, internalRate, 1, 512);
            std::vector<float> in (512), internal ((size_t) conversion.maxInternalSamplesPerBlock()), out;
            size_t position = 0;

            while (out.size() < 40000)
            {
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = (float) (0.1 * std::sin (2.0 * M_PI * f * (double) (position + i) / rate));
                const float* from[] = { in.data() };
                float* to[] = { internal.data() };
                const int m = conversion.toInternal (from, (int) in.size(), to);
                out.insert (out.end(), internal.begin(), internal.begin() + m);
                position += in.size();
            }

            // The internal stream is the input at j · host / internal, delayed by nothing.
            const auto fit = fitTone (out, f, internalRate, 0.1, 0, 4096);
            EXPECT_NEAR (fit.gainDb, 0.0, 0.01) << rate << " Hz, tone " << f;
            EXPECT_LT (fit.residual, -90.0) << rate << " Hz, tone " << f;
            worst = std::max (worst, fit.residual);
        }
        std::cout << "  " << rate << " Hz: images at most " << worst << " dB\n";
    }
}

// Each image the way in makes of a tone f, and what the way back makes of one at the
// internal rate, stays 100 dB below the tone. A half-band stage mirrors f about half the
// host rate, to host − f; from 44.1 kHz the 160/147 step after it folds its images to
// f ± 7.8 kHz (96 − 88.2), into the band. Fitted one by one, at the frequencies where they
// fall, they show what the sum over all of them hides.
TEST (RateConversion, EachImageOfAToneStays100DecibelsDown)
{
    const int block = 512, settled = 4096, length = 32768;

    for (double host : { 44100.0, 48000.0, 96000.0 })
    {
        const double internal = host > 48000.0 ? 192000.0 : 96000.0;
        const bool step = std::fmod (internal, host) != 0.0;
        const double fold = internal - 2.0 * host;

        auto worstImage = [&] (const std::vector<float>& x, double f, double rate, bool wayIn) {
            std::vector<double> frequencies { f };
            std::vector<double> images;
            if (wayIn)
                images.push_back (host - f);
            if (step)
                images.insert (images.end(), { f + fold, std::abs (f - fold) });
            for (double image : images)
                if (image > 20.0 && image < (wayIn ? 0.5 * rate : 20000.0))
                    frequencies.push_back (image);
            const auto a = amplitudesAt (x, frequencies, rate, settled);
            double worst = -300.0;
            for (size_t i = 1; i < a.size(); ++i)
                worst = std::max (worst, 20.0 * std::log10 (a[i] / a[0]));
            return worst;
        };

        for (double f : { 1000.0, 5000.0, 10000.0, 19000.0 })
        {
            RateConversion conversion;
            conversion.prepare (host, internal, 1, block);
            std::vector<float> in ((size_t) block), internalBlock ((size_t) conversion.maxInternalSamplesPerBlock()),
                outBlock ((size_t) block), wayIn, wayBack;
            std::int64_t hostPosition = 0, internalPosition = 0;

            // The way in hears the host's tone; the way back gets the same tone made at the
            // internal rate, so each way's images are its own.
            while (wayIn.size() < (size_t) length || wayBack.size() < (size_t) length)
            {
                for (int i = 0; i < block; ++i)
                    in[(size_t) i] = (float) (0.1 * std::sin (2.0 * M_PI * f * (double) (hostPosition + i) / host));
                const float* from[] = { in.data() };
                float* mid[] = { internalBlock.data() };
                float* out[] = { outBlock.data() };
                const int m = conversion.toInternal (from, block, mid);
                wayIn.insert (wayIn.end(), internalBlock.begin(), internalBlock.begin() + m);

                for (int i = 0; i < m; ++i)
                    internalBlock[(size_t) i] = (float) (0.1 * std::sin (2.0 * M_PI * f * (double) (internalPosition + i) / internal));
                conversion.toHost (mid, m, out, block);
                wayBack.insert (wayBack.end(), outBlock.begin(), outBlock.end());
                hostPosition += block;
                internalPosition += m;
            }

            EXPECT_LT (worstImage (wayIn, f, internal, true), -100.0) << host << " Hz, way in, tone " << f;
            if (step)
            {
                EXPECT_LT (worstImage (wayBack, f, host, false), -100.0) << host << " Hz, way back, tone " << f;
            }
        }
    }
}
