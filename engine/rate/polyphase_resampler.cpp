#include "engine/rate/polyphase_resampler.h"

#include "engine/engine_check.h"
#include "engine/rate/integer_division.h"
#include "engine/rate/filter_design.h"
#include "engine/simd/dot_product.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace
{
// Phases are tables of 2K taps each; this bounds their memory at a few hundred kB.
constexpr int maxRatioTerm = 4096;
// Tables of eight outputs' taps side by side up to 256 kB.
constexpr std::int64_t maxGroupTableFloats = 1 << 16;
using filter_design::pi;

// The best approximation p / q of x with p, q ≤ limit, by continued fractions.
ResamplingRatio nearestRatio (double x)
{
    std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = x;

    for (int i = 0; i < 64; ++i)
    {
        const double a = std::floor (rest);
        const std::int64_t p2 = (std::int64_t) a * p1 + p0;
        const std::int64_t q2 = (std::int64_t) a * q1 + q0;

        if (p2 > maxRatioTerm || q2 > maxRatioTerm)
            break;

        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;

        if (rest - a < 1.0e-12)
            break;
        rest = 1.0 / (rest - a);
    }

    return { (int) std::max<std::int64_t> (p1, 1), (int) std::max<std::int64_t> (q1, 1) };
}
} // namespace

ResamplingRatio ResamplingRatio::between (double inRate, double outRate)
{
    const double roundedIn = std::round (inRate), roundedOut = std::round (outRate);

    if (std::abs (inRate - roundedIn) < 1.0e-6 && std::abs (outRate - roundedOut) < 1.0e-6
        && roundedIn >= 1.0 && roundedOut >= 1.0 && roundedIn < 1.0e9 && roundedOut < 1.0e9)
    {
        const auto a = (std::int64_t) roundedOut, b = (std::int64_t) roundedIn;
        const auto g = std::gcd (a, b);

        if (a / g <= maxRatioTerm && b / g <= maxRatioTerm)
            return { (int) (a / g), (int) (b / g) };
    }

    return nearestRatio (outRate / inRate);
}

FilterBand FilterBand::standard (double inRate, double outRate)
{
    const double lowerRate = std::min (inRate, outRate);
    const double passEdge = filter_design::passEdge (lowerRate);
    return { passEdge, lowerRate - passEdge };
}

namespace
{
// The Kaiser window's half-width, in input samples, for the attenuation and the band's
// transition.
double kaiserHalfWidth (double inRate, FilterBand band, double attenuationDb)
{
    return filter_design::kaiserHalfWidth (attenuationDb, band.stopEdge - band.passEdge) * inRate;
}

// Only the span from the first tap that is not zero to the last is computed: at a ratio
// of 2 every second output is an input sample, one tap. The span is whole vectors and
// stays inside the row.
resampler_kernels::Span spanOfTaps (const float* row, int length, int rowLength)
{
    int first = length, last = -1;
    for (int k = 0; k < length; ++k)
        if (row[k] != 0.0f)
        {
            first = std::min (first, k);
            last = k;
        }

    const int step = dot_product::step;
    const int count = last < first ? step : (last - first + step) / step * step;
    return { std::max (0, std::min (first, rowLength - count)), count };
}
} // namespace

int PolyphaseResampler::halfLengthFor (double inRate, double outRate, double attenuationDb)
{
    return halfLengthFor (inRate, outRate, attenuationDb, FilterBand::standard (inRate, outRate));
}

int PolyphaseResampler::halfLengthFor (double inRate, double outRate, double attenuationDb, FilterBand band)
{
    const auto ratio = ResamplingRatio::between (inRate, outRate);

    // Same rate: a plain copy, with no filter and no wait.
    if (ratio.up == ratio.down)
        return 0;

    return std::max (1, (int) std::ceil (kaiserHalfWidth (inRate, band, attenuationDb)));
}

void PolyphaseResampler::prepare (double inRate, double outRate, int numChannels, int maxPushSamples,
                                  std::int64_t newOffset, double attenuationDb)
{
    prepare (inRate, outRate, numChannels, maxPushSamples, newOffset, attenuationDb, FilterBand::standard (inRate, outRate));
}

void PolyphaseResampler::prepare (double inRate, double outRate, int numChannels, int maxPushSamples,
                                  std::int64_t newOffset, double attenuationDb, FilterBand band)
{
    r = ResamplingRatio::between (inRate, outRate);
    wholeStep = r.down / r.up;
    fractionStep = r.down % r.up;
    channels = std::max (numChannels, 0);
    maxPush = std::max (maxPushSamples, 1);

    K = halfLengthFor (inRate, outRate, attenuationDb, band);

    if (K == 0)
        taps.clear();
    else
        designPhases (inRate, attenuationDb, band);

    prepareGroupTables();
    offset = newOffset;
    prepareHistory();
}

void PolyphaseResampler::designPhases (double inRate, double attenuationDb, FilterBand band)
{
    const double beta = filter_design::kaiserBeta (attenuationDb);
    const double halfWidth = kaiserHalfWidth (inRate, band, attenuationDb);

    // Cut-off half-way through the transition, in cycles per input sample.
    const double fc = 0.5 * (band.passEdge + band.stopEdge) / inRate;
    const int length = 2 * K;
    // Rows padded with zeros to whole vectors, so the dot products need no tail.
    rowLength = (length + dot_product::step - 1) / dot_product::step * dot_product::step;
    taps.assign ((size_t) r.up * (size_t) rowLength, 0.0f);
    spans.assign ((size_t) r.up, resampler_kernels::Span {});

    // Consecutive outputs step the phase by `down`; rows are stored in that order, so
    // the table is read front to back instead of jumping about a few hundred kB.
    rowOf.assign ((size_t) r.up, 0);
    for (int k = 0; k < r.up; ++k)
        rowOf[(size_t) ((std::int64_t) k * r.down % r.up)] = k;

    for (int phase = 0; phase < r.up; ++phase)
    {
        std::vector<double> h ((size_t) length);
        const double fraction = (double) phase / r.up;

        for (int k = 0; k < length; ++k)
        {
            const double t = (K - 1 - k) + fraction; // output position − input index
            const double x = 2.0 * fc * t;
            const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double u = t / halfWidth;
            const double window = filter_design::kaiserWindow (u, beta);
            h[(size_t) k] = 2.0 * fc * sinc * window;
        }

        // Each phase passes DC at exactly unity, so no ripple at the output rate.
        const double sum = std::accumulate (h.begin(), h.end(), 0.0);
        float* row = taps.data() + (size_t) rowOf[(size_t) phase] * (size_t) rowLength;
        for (int k = 0; k < length; ++k)
        {
            const double v = h[(size_t) k] / sum;
            row[k] = std::abs (v) < 1.0e-10 ? 0.0f : (float) v;
        }
        spans[(size_t) rowOf[(size_t) phase]] = spanOfTaps (row, length, rowLength);
    }
}

// Eight outputs side by side where the tables stay small (short filters, few phases):
// the 88.2 ↔ 96 kHz steps after a half-band stage.
void PolyphaseResampler::prepareGroupTables()
{
    groupTaps.clear();
    groupStart = 0;
    groupWindow = 0;
    groupLead = 0;
    groupDiagonal = false;
    const int reachOfEight = (r.up - 1 + 7 * r.down) / r.up; // how far the eighth output's taps start past the first's
    if (K > 0 && (std::int64_t) r.up * (2 * K + reachOfEight) * 8 <= maxGroupTableFloats)
    {
        // Where lane l's taps start, less l, over all tables: with a step near one input
        // per output, eight consecutive inputs from there meet every lane's taps in
        // fewer rows than one input for all lanes does.
        int lowest = 0, highest = 0;
        for (int first = 0; first < r.up; ++first)
            for (int lane = 0; lane < 8; ++lane)
            {
                const auto shift = (int) ((first + (std::int64_t) lane * r.down) / r.up) - lane;
                lowest = std::min (lowest, shift);
                highest = std::max (highest, shift);
            }

        groupDiagonal = highest - lowest < reachOfEight;
        groupWindow = groupDiagonal ? 2 * K + highest - lowest : 2 * K + reachOfEight;
        groupLead = groupDiagonal ? -lowest : 0;

        // Rows on whole 32-byte lines: a row split across two cache lines costs two loads.
        groupTaps.assign ((size_t) r.up * (size_t) groupWindow * 8 + 8, 0.0f);
        const auto misalignment = (reinterpret_cast<std::uintptr_t> (groupTaps.data()) / sizeof (float)) % 8;
        groupStart = misalignment == 0 ? 0 : 8 - (int) misalignment;

        for (int first = 0; first < r.up; ++first)
            for (int lane = 0; lane < 8; ++lane)
            {
                const std::int64_t position = first + (std::int64_t) lane * r.down;
                const auto shift = (int) (position / r.up) - (groupDiagonal ? lane + lowest : 0);
                const auto phase = (int) (position % r.up);
                const float* row = taps.data() + (size_t) rowOf[(size_t) phase] * (size_t) rowLength;
                for (int k = 0; k < 2 * K; ++k)
                    groupTaps[(size_t) groupStart + ((size_t) first * (size_t) groupWindow + (size_t) (shift + k)) * 8
                              + (size_t) lane] = row[k];
            }
    }
}

void PolyphaseResampler::prepareHistory()
{
    // Room for: the zeros before the stream's start; the inputs the next output still
    // reads, which a pull leaves behind (its 2K taps, less one, plus one output's step of
    // down / up inputs); the push that follows; a second push's worth for a caller that
    // pulls fewer outputs than are ready (the way back to the host pulls exactly one host
    // block). The first terms are needed; the second push, the doubled filter reach and
    // step are margin. Behind the newest input, what the kernels read past it: a vector's
    // width at either end of the taps' spans, and what a last group of eight outputs reads
    // past the inputs its real outputs need.
    const auto leadingZeros = std::max<std::int64_t> (0, -firstNeededInput (0));
    const int capacity = (int) leadingZeros + 2 * maxPush + 4 * K + 2 * (r.down / r.up + 1);
    const int readAhead = 2 * dot_product::step + groupWindow + 8 * (r.down / r.up + 1);
    history.prepare (channels, capacity, readAhead);
    reset();
}

std::int64_t PolyphaseResampler::firstNeededInput (std::int64_t outputIndex) const noexcept
{
    const std::int64_t base = floorDiv (outputIndex * r.down + offset, r.up);
    return K == 0 ? base : base - K + 1 - groupLead;
}

void PolyphaseResampler::reset() noexcept
{
    produced = 0;
    history.reset (firstNeededInput (0));
}

void PolyphaseResampler::push (const float* const* input, int numSamples) noexcept
{
    history.push (input, numSamples, maxPush);
}

int PolyphaseResampler::pull (float* const* output, int maxOutput) noexcept
{
    const std::int64_t available = history.end();
    const std::int64_t num = produced * r.down + offset;
    const std::int64_t base = floorDiv (num, r.up);

    // Output j is ready once input floor(p_j) + K has arrived.
    const auto ready = std::max<std::int64_t> (0, ceilDiv ((available - K) * r.up - offset, r.down) - produced);
    const int done = (int) std::min<std::int64_t> (std::max (maxOutput, 0), ready);

    if (done > 0 && K == 0)
    {
        for (int c = 0; c < channels; ++c)
            std::memcpy (output[c], history.at (c, base), sizeof (float) * (size_t) done);
    }
    else if (done > 0)
    {
        resampler_kernels::Table table { taps.data(), rowLength, rowOf.data(), spans.data(), r.up, wholeStep, fractionStep };
        if (! groupTaps.empty())
        {
            table.groupTaps = groupTaps.data() + groupStart;
            table.window = groupWindow;
            table.diagonal = groupDiagonal;
            table.lead = groupLead;
            table.groupWholeStep = (int) (8 * (std::int64_t) r.down / r.up);
            table.groupFractionStep = (int) (8 * (std::int64_t) r.down % r.up);
        }
        const resampler_kernels::Position first { base - K + 1 - history.start(), (int) (num - base * r.up) };

        for (int c = 0; c < channels; c += 2)
        {
            auto position = first;
            const bool pair = c + 1 < channels;
            resampler_kernels::polyphase (table, history.at (c, history.start()),
                                          pair ? history.at (c + 1, history.start()) : nullptr, output[c],
                                          pair ? output[c + 1] : nullptr, done, position);
        }
    }

    produced += done;

    // Forget what no later output reads.
    history.dropBefore (firstNeededInput (produced));

    return done;
}

std::int64_t PolyphaseResampler::outputsReadyAfter (std::int64_t inputCount) const noexcept
{
    // Output j is ready once input floor(p_j) + K has arrived: j · down + offset < (N − K) · up.
    return std::max<std::int64_t> (0, ceilDiv ((inputCount - K) * r.up - offset, r.down));
}

int PolyphaseResampler::maxOutputsPerPush() const noexcept
{
    return (int) ceilDiv ((std::int64_t) maxPush * r.up, r.down) + 1;
}
