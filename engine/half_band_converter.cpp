/*
 * Designs a half-band filter and runs it over a stream that arrives in pieces, doubling or halving
 * its rate. prepare() fixes the taps and buffer sizes, so it comes before push() and pull(). A
 * push only stores samples; a pull compares the history's end with the count of outputs so far,
 * computes those whose inputs are complete, and drops what no later output reads. Pulls must keep
 * up with pushes, since the history has room for little more than two full ones.
 */
#include "engine/half_band_converter.h"

#include "engine/engine_check.h"
#include "engine/integer_division.h"
#include "engine/kaiser_window.h"
#include "engine/simd_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The Kaiser window's half-width in samples of the higher rate.
double halfWidthFor (double lowerRate, double attenuationDb)
{
    // Up to about 44.4 kHz the 0.45 applies and the transition stays at 0.05; at 48 kHz it widens
    // to 8000 / 96000 = 0.083, which shortens the filter.
    const double passEdge = std::min (20000.0, 0.45 * lowerRate);
    const double transition = (lowerRate - 2.0 * passEdge) / (2.0 * lowerRate); // cycles per sample
    return (attenuationDb - 7.95) / (2.285 * 2.0 * pi * transition) / 2.0;
}
} // namespace

// At 48 kHz and 100 dB the half-width is about 38.5, so M = 19 and the outermost tap lies at 37.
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
    const double beta = kaiser_window::beta (attenuationDb);
    std::vector<double> g ((size_t) (2 * M));
    double sum = 0.0;

    for (int m = 0; m < 2 * M; ++m)
    {
        // M = 2 gives −3, −1, 1, 3: never 0, so the sinc below needs no special case.
        const double n = 2 * m - 2 * M + 1; // odd
        const double u = n / halfWidth;
        const double window = kaiser_window::at (u, beta);
        g[(size_t) m] = std::sin (pi * n / 2.0) / (pi * n / 2.0) * window;
        sum += g[(size_t) m];
    }

    // The odd phase passes DC at exactly unity, as the even one does; going down the two
    // phases share it.
    const double scale = direction == Direction::up ? 1.0 / sum : 0.5 / sum;
    taps.resize (g.size());
    for (size_t m = 0; m < g.size(); ++m)
        taps[m] = (float) (g[m] * scale);

    // Going down, a full chunk needs chunk + 2M − 1 odd inputs at once.
    scratch.assign ((size_t) (chunk + 2 * M), 0.0f);

    const auto leadingZeros = std::max<std::int64_t> (0, -firstNeededInput (0));
    const int capacity = (int) leadingZeros + 2 * maxPush + 4 * M + 16;
    history.prepare (channels, capacity);
    reset();
}

std::int64_t HalfBandConverter::firstNeededInput (std::int64_t outputIndex) const noexcept
{
    // Both outputs of a pair share this bound: the integer division maps 2i and 2i + 1 to i.
    if (direction == Direction::up)
        return outputIndex / 2 - M + 1;

    return 2 * outputIndex + offset - (2 * M - 1);
}

void HalfBandConverter::reset() noexcept
{
    produced = 0;
    history.reset (firstNeededInput (0));
}

void HalfBandConverter::push (const float* const* input, int numSamples) noexcept
{
    history.push (input, numSamples, maxPush);
}

int HalfBandConverter::pull (float* const* output, int maxOutput) noexcept
{
    const int done = direction == Direction::up ? pullUp (output, maxOutput) : pullDown (output, maxOutput);
    produced += done;

    // Forget what no later output reads.
    history.dropBefore (firstNeededInput (produced));

    return done;
}

int HalfBandConverter::pullUp (float* const* output, int maxOutput) noexcept
{
    // Pair i is ready once input i + M has arrived.
    const std::int64_t firstPair = produced / 2;
    // With M = 19 and 64 inputs since the start, 64 − 19 = 45 pairs are ready.
    const auto ready = std::max<std::int64_t> (0, history.end() - M - firstPair);
    // An odd maxOutput is rounded down, which keeps produced even and firstPair exact.
    const int pairs = (int) std::min<std::int64_t> (ready, std::max (maxOutput, 0) / 2);

    for (int c = 0; c < channels; ++c)
    {
        const float* x = history.at (c, firstPair);
        float* out = output[c];

        for (int done = 0; done < pairs;)
        {
            const int n = std::min (chunk, pairs - done);
            simd::directConvolution (taps.data(), 2 * M, x + done + M, scratch.data(), n);

            for (int q = 0; q < n; ++q)
            {
                out[2 * (done + q)] = x[done + q];
                out[2 * (done + q) + 1] = scratch[(size_t) q];
            }
            done += n;
        }
    }

    return 2 * pairs;
}

// The division must round down: with M = 19 and offset 0, 37 inputs give floor (−1 / 2) + 1 = 0
// outputs, where truncation would release one that still lacks input 37.
int HalfBandConverter::pullDown (float* const* output, int maxOutput) noexcept
{
    // Output j is ready once input 2j + e + 2M − 1 has arrived.
    const auto ready = std::max<std::int64_t> (0, floorDiv (history.end() - offset - 2 * M, 2) + 1 - produced);
    const int count = (int) std::min<std::int64_t> (ready, std::max (maxOutput, 0));
    const int length = 2 * M;

    for (int c = 0; c < channels; ++c)
    {
        // v[2j + e] for the first output j = produced.
        const float* centre = history.at (c, 2 * produced + offset);
        float* out = output[c];

        for (int done = 0; done < count;)
        {
            const int n = std::min (chunk, count - done);

            // The odd inputs these outputs read, oldest first: from centre − (2M − 1) in steps of 2.
            const float* odd = centre + 2 * done - (length - 1);
            // Packing every second input side by side lets the same dense convolution serve both
            // directions.
            for (int t = 0; t < n + length - 1; ++t)
                scratch[(size_t) t] = odd[2 * t];

            simd::directConvolution (taps.data(), length, scratch.data() + length - 1, out + done, n);

            // The centre tap, one half; the taps hold the other half of the DC gain.
            for (int q = 0; q < n; ++q)
                out[done + q] += 0.5f * centre[2 * (done + q)];
            done += n;
        }
    }

    return count;
}

// Counts from the stream's start, whatever has been pulled already.
std::int64_t HalfBandConverter::outputsReadyAfter (std::int64_t inputCount) const noexcept
{
    if (direction == Direction::up)
        return 2 * std::max<std::int64_t> (0, inputCount - M);

    return std::max<std::int64_t> (0, floorDiv (inputCount - offset - 2 * M, 2) + 1);
}

// Assumes earlier pulls left nothing ready. Going down, five inputs can complete three outputs,
// hence the extra one.
int HalfBandConverter::maxOutputsPerPush() const noexcept
{
    return direction == Direction::up ? 2 * maxPush : maxPush / 2 + 1;
}
