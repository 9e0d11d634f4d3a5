/*
 * Streams audio through a factor-of-two rate change, computing half of the filter and taking the
 * other half straight from the input. prepare comes first: it designs the taps and sizes the
 * buffers for one direction. After that push stores input, and pull computes the outputs whose
 * inputs are complete, advances produced and releases input that no later output reads. Every read
 * position derives from produced, so pushes and pulls may be of uneven sizes, but pulls must keep
 * up for pushes to find room.
 */
#include "engine/rate/half_band_converter.h"

#include "engine/engine_check.h"
#include "engine/rate/integer_division.h"
#include "engine/rate/filter_design.h"
#include "engine/rate/half_band_fir.h"
#include "engine/simd/interleave.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using filter_design::pi;

// The Kaiser window's half-width in samples of the higher rate.
double halfWidthFor (double lowerRate, double attenuationDb)
{
    const double passEdge = filter_design::passEdge (lowerRate);
    // The width runs from passEdge to its mirror, lowerRate − passEdge, over the higher rate. At
    // 48 kHz that is 8000 / 96000, about 0.083. As passEdge is at most 0.45 of the lower rate, the
    // result never falls below 0.05 and the division by it stays finite.
    const double transition = (lowerRate - 2.0 * passEdge) / (2.0 * lowerRate); // cycles per sample
    return filter_design::kaiserHalfWidth (attenuationDb, transition);
}
} // namespace

// A half-width of 6.5 gives floor (3.75) = 3, hence taps at ±1, ±3 and ±5.
int HalfBandConverter::reachFor (double lowerRate, double attenuationDb)
{
    // The odd taps inside the window: 1, 3, …, 2M − 1 < halfWidth.
    return std::max (1, (int) std::floor ((halfWidthFor (lowerRate, attenuationDb) + 1.0) / 2.0));
}

void HalfBandConverter::prepare (Direction newDirection, double lowerRate, int numChannels, int maxPushSamples,
                                 double attenuationDb, std::int64_t newOffset)
{
    direction = newDirection;
    channels = std::max (numChannels, 0);
    maxPush = std::max (maxPushSamples, 1);
    offset = direction == Direction::down ? newOffset : 0;
    M = reachFor (lowerRate, attenuationDb);

    const double halfWidth = halfWidthFor (lowerRate, attenuationDb);
    const double beta = filter_design::kaiserBeta (attenuationDb);
    std::vector<double> g ((size_t) (2 * M));
    double sum = 0.0;

    for (int m = 0; m < 2 * M; ++m)
    {
        // For M = 2 this runs −3, −1, 1, 3. It is never zero, so the sinc below needs no special
        // case at its centre.
        const double n = 2 * m - 2 * M + 1; // odd
        const double u = n / halfWidth;
        const double window = filter_design::kaiserWindow (u, beta);
        g[(size_t) m] = std::sin (pi * n / 2.0) / (pi * n / 2.0) * window;
        sum += g[(size_t) m];
    }

    // The odd phase passes DC at exactly unity, as the even one does; going down the two
    // phases share it.
    const double scale = direction == Direction::up ? 1.0 / sum : 0.5 / sum;
    taps.resize (g.size());
    for (size_t m = 0; m < g.size(); ++m)
        taps[m] = (float) (g[m] * scale);

    if (direction == Direction::up)
    {
        // Only the buffers of the chosen direction get channels; the others are emptied, which
        // also frees what an earlier prepare in the other direction held.
        scratch.assign ((size_t) chunk, 0.0f);
        history.prepare (channels, M + 2 * maxPush + 4 * M + 16);
        evens.prepare (0, 0);
        odds.prepare (0, 0);
    }
    else
    {
        BRUMMEL_PRECONDITION (offset % 2 == 0);
        scratch.clear();
        history.prepare (0, 0);
        // The zeros reset puts before input 0 take up room too. With M = 3 and an offset of −4 the
        // odd history starts at index −5, so 5 places are set aside.
        const auto leadingZeros = (int) std::max<std::int64_t> (0, M - offset / 2);
        evens.prepare (channels, leadingZeros + maxPush + 2 * M + 16);
        odds.prepare (channels, leadingZeros + maxPush + 2 * M + 16);
    }
    reset();
}

void HalfBandConverter::reset() noexcept
{
    produced = 0;
    if (direction == Direction::up)
    {
        // The first pair's last tap, m = 2M − 1, reads x[M − (2M − 1)] = x[1 − M].
        history.reset (1 - M);
    }
    else
    {
        evens.reset (offset / 2);
        odds.reset (offset / 2 - M);
    }
}

void HalfBandConverter::push (const float* const* input, int numSamples) noexcept
{
    if (direction == Direction::up)
    {
        history.push (input, numSamples, maxPush);
        return;
    }

    // Split by parity, where the stream left off.
    BRUMMEL_PRECONDITION (numSamples <= maxPush);
    numSamples = std::max (0, std::min (numSamples, maxPush));
    const int half = (numSamples + 1) / 2;
    // room may move the kept samples, so it has to run before any tail pointer is taken. Input
    // beyond what both histories can hold is dropped.
    numSamples = std::min (numSamples, std::min (evens.room (half), odds.room (half)) * 2);
    // The even history being one longer means the last push ended on an even sample, so this one
    // starts with an odd one. Five samples then split into lead 1, two pairs and no trail; without
    // a lead they make two pairs and a trail of 1.
    const int lead = evens.end() > odds.end() && numSamples > 0 ? 1 : 0;
    const int pairs = (numSamples - lead) / 2;
    const int trail = numSamples - lead - 2 * pairs;

    for (int c = 0; c < channels; ++c)
    {
        const float* in = input[c];
        if (lead)
            *odds.tail (c) = in[0];
        simd::deinterleave (in + lead, evens.tail (c), odds.tail (c) + lead, pairs);
        if (trail)
            evens.tail (c)[pairs] = in[numSamples - 1];
    }

    // The fill count is shared by all channels, so it moves only after every channel has been
    // written.
    odds.appended (lead + pairs);
    evens.appended (pairs + trail);
}

int HalfBandConverter::pull (float* const* output, int maxOutput) noexcept
{
    const int done = direction == Direction::up ? pullUp (output, maxOutput) : pullDown (output, maxOutput);
    // produced must advance first, as forgetUnread works out from it what the next output reads.
    produced += done;
    forgetUnread();
    return done;
}

void HalfBandConverter::forgetUnread() noexcept
{
    if (direction == Direction::up)
    {
        history.dropBefore (produced / 2 - M + 1);
        return;
    }

    evens.dropBefore (produced + offset / 2);
    // The next output's odd taps reach from centre + M − 1 back over 2M samples, to centre − M,
    // while its even sample is at centre itself.
    odds.dropBefore (produced + offset / 2 - M);
}

int HalfBandConverter::pullUp (float* const* output, int maxOutput) noexcept
{
    // Pair i is ready once input i + M has arrived.
    const std::int64_t firstPair = produced / 2;
    const auto ready = std::max<std::int64_t> (0, history.end() - M - firstPair);
    // Rounds an odd maxOutput down, 7 giving 3 pairs, which keeps produced even and firstPair
    // exact.
    const int pairs = (int) std::min<std::int64_t> (ready, std::max (maxOutput, 0) / 2);

    for (int c = 0; c < channels; ++c)
    {
        const float* x = history.at (c, firstPair);
        float* out = output[c];

        for (int done = 0; done < pairs;)
        {
            // scratch holds chunk odd outputs, so longer runs go in pieces. The pieces do not
            // affect the values.
            const int n = std::min (chunk, pairs - done);
            half_band_fir::convolve (taps.data(), 2 * M, x + done + M, scratch.data(), n);
            simd::interleave (x + done, scratch.data(), out + 2 * done, n);
            done += n;
        }
    }

    return 2 * pairs;
}

int HalfBandConverter::pullDown (float* const* output, int maxOutput) noexcept
{
    // Output j is ready once odd input j + e / 2 + M − 1 has arrived.
    const std::int64_t centre = produced + offset / 2;
    const auto ready = std::max<std::int64_t> (0, odds.end() - (centre + M - 1));
    const int count = (int) std::min<std::int64_t> (ready, std::max (maxOutput, 0));

    for (int c = 0; c < channels; ++c)
    {
        float* __restrict out = output[c];
        // Overwrites out, so it must precede the loop that adds the even samples. Those have
        // arrived whenever the odd ones have, since each pair's even sample comes first.
        half_band_fir::convolve (taps.data(), 2 * M, odds.at (c, centre + M - 1), out, count);

        const float* __restrict even = evens.at (c, centre);
        for (int q = 0; q < count; ++q)
            out[q] += 0.5f * even[q];
    }

    return count;
}

std::int64_t HalfBandConverter::outputsReadyAfter (std::int64_t inputCount) const noexcept
{
    if (direction == Direction::up)
        return 2 * std::max<std::int64_t> (0, inputCount - M);

    // Output j needs 2j + offset + 2M inputs. With M = 3 and offset 0, 6 inputs give one output
    // and 5 give floor (−1 / 2) + 1 = 0; division rounding towards zero would wrongly report one.
    return std::max<std::int64_t> (0, floorDiv (inputCount - offset - 2 * M, 2) + 1);
}

int HalfBandConverter::maxOutputsPerPush() const noexcept
{
    return direction == Direction::up ? 2 * maxPush : maxPush / 2 + 1;
}
