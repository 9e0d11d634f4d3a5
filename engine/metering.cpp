/*
 * Finds the peak a signal reaches between its samples as well as on them: a four-phase, 12-tap
 * filter runs over each channel, and the largest magnitude among its outputs becomes a level in
 * decibels. updateMeterLevels passes a block to measure, which appends it to a per-channel history
 * so the filter can reach back across block boundaries, and then stores the results in a
 * MeterLevels. The two banks share one history buffer, but each has its own write position.
 * prepare must come first, since it sizes that history and bounds the block length.
 */
#include "engine/metering.h"

#include "engine/simd/kernel_dispatch.h"
#include "engine/simd/vector_ops.h"

#include <cmath>
#include <cstring>

namespace
{
// The interpolation filter's four 12-tap phases, as published, without the standard's
// 12.04 dB pre-attenuation.
constexpr float coefficients[TruePeakMeter::phases][TruePeakMeter::taps] = {
    { 0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f, 0.1373291015625f,
      0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f, 0.0148925781250f, -0.0083007812500f },
    { -0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f, 0.4650878906250f,
      0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f, 0.0330810546875f, -0.0189208984375f },
    { -0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f, 0.7797851562500f,
      0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f, 0.0292968750000f, -0.0291748046875f },
    { -0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f, 0.9721679687500f,
      0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f, 0.0109863281250f, 0.0017089843750f }
};

using vector_ops::load;
using vector_ops::splat;
using vector_ops::v8;

// The largest magnitude of one vector of sums of each phase.
BRUMMEL_KERNEL_BODY v8 raisePeak (v8 peak8, const v8* a) noexcept
{
    for (int p = 0; p < TruePeakMeter::phases; ++p)
    {
        // A NaN fails both comparisons: it passes through the sign flip unchanged and then leaves
        // the running peak as it was.
        const v8 v = a[p] < splat<v8> (0.0f) ? -a[p] : a[p];
        peak8 = v > peak8 ? v : peak8;
    }
    return peak8;
}

// One output of every phase at position j (filtering x[j] … x[j + 11]), each summed in tap
// order, and the largest magnitude among them; NaN is ignored.
BRUMMEL_KERNEL_BODY float truePeakBody (const float* h, int numSamples) noexcept
{
    constexpr int T = TruePeakMeter::taps;
    constexpr int P = TruePeakMeter::phases;
    v8 peak8 = splat<v8> (0.0f);
    int j = 0;

    // Sixteen positions at a time, all four phases in registers, nothing stored: eight
    // independent sums hide the latency of the additions, which four do not.
    for (; j + 16 <= numSamples; j += 16)
    {
        // Tap m reads x[-m], so h must start T - 1 = 11 samples before the first one measured and
        // hold numSamples + 11 in all.
        const float* x = h + j + T - 1;
        const v8 x0 = load<v8> (x), y0 = load<v8> (x + 8);
        v8 a[P], b[P];
        for (int p = 0; p < P; ++p)
        {
            a[p] = splat<v8> (coefficients[p][0]) * x0;
            b[p] = splat<v8> (coefficients[p][0]) * y0;
        }

        for (int m = 1; m < T; ++m)
        {
            const v8 xm = load<v8> (x - m), ym = load<v8> (x + 8 - m);
            for (int p = 0; p < P; ++p)
            {
                a[p] += splat<v8> (coefficients[p][m]) * xm;
                b[p] += splat<v8> (coefficients[p][m]) * ym;
            }
        }

        peak8 = raisePeak (raisePeak (peak8, a), b);
    }

    // At most one group of eight is left here, and the scalar loop takes the rest: 29 samples run
    // as 16, 8 and 5. The taps are added in the same order in each loop, so a position's sum does
    // not depend on which one handles it.
    for (; j + 8 <= numSamples; j += 8)
    {
        const float* x = h + j + T - 1;
        const v8 x0 = load<v8> (x);
        v8 a[P];
        for (int p = 0; p < P; ++p)
            a[p] = splat<v8> (coefficients[p][0]) * x0;

        for (int m = 1; m < T; ++m)
        {
            const v8 xm = load<v8> (x - m);
            for (int p = 0; p < P; ++p)
                a[p] += splat<v8> (coefficients[p][m]) * xm;
        }

        peak8 = raisePeak (peak8, a);
    }

    float peak = 0.0f;
    for (int lane = 0; lane < 8; ++lane)
        peak = peak8[lane] > peak ? peak8[lane] : peak;

    for (; j < numSamples; ++j)
    {
        const float* x = h + j + T - 1;
        for (const auto& phase : coefficients)
        {
            float y = phase[0] * x[0];
            for (int m = 1; m < T; ++m)
                y += phase[m] * x[-m];
            const float v = std::abs (y);
            peak = v > peak ? v : peak;
        }
    }

    return peak;
}

BRUMMEL_KERNEL_COPIES (float, truePeak, (const float* h, int numSamples), (h, numSamples))
} // namespace

MeterLevels::MeterLevels()
{
    // Nothing has been heard yet: silence, not full scale.
    for (auto& l : levels)
        l.store (silence);
}

void MeterLevels::resize (int newSize) noexcept
{
    newSize = juce::jlimit (0, capacity, newSize);

    // New entries are silenced before the larger count is published, so a reader that acquires the
    // count does not find stale levels in them.
    for (int i = size(); i < newSize; ++i)
        set (i, silence);

    count.store (newSize, std::memory_order_release);
}

void MeterLevels::clear() noexcept
{
    // Runs over the whole capacity rather than the current size; the count stays as it is.
    for (int i = 0; i < capacity; ++i)
        set (i, silence);
}

void TruePeakMeter::prepare (int newOutputChannels, int maxBlockSize)
{
    const int previousMaxBlock = maxBlock;
    // Half the capacity, because each channel needs one level in either bank.
    outputChannels = juce::jlimit (0, MeterLevels::capacity / 2, newOutputChannels);
    maxBlock = std::max (maxBlockSize, 0);
    const int channels = 2 * outputChannels;
    // After a move to the front, a full block of maxBlock samples must still fit behind the kept
    // history.
    const int length = historyLength + std::max (maxBlock, leastRoom);

    // With an unchanged layout the history and write positions survive, so preparing again alike
    // does not restart the filter.
    if (history.getNumChannels() != channels || maxBlock != previousMaxBlock)
    {
        history.setSize (channels, length);
        reset();
    }
}

void TruePeakMeter::reset() noexcept
{
    history.clear();
    // Writing starts behind a stretch of zeros, which the first block's filter reads as preceding
    // silence.
    for (auto& f : filled)
        f = historyLength;
}

float TruePeakMeter::peakOf (const float* h, int numSamples) noexcept
{
    return truePeak (h, numSamples);
}

// Raises peaks rather than overwriting them, so the caller sets the starting values. Samples
// beyond maxBlock are not measured.
void TruePeakMeter::measure (const float* const* channels, int numSamples, int bank, float* peaks) noexcept
{
    numSamples = std::min (numSamples, maxBlock);

    if (numSamples <= 0)
        return;

    // The blocks follow one another in the history; the samples the next block's filter
    // reaches back to move to the front only when the room behind them runs out.
    int& at = filled[(size_t) bank];
    const bool move = at + numSamples > history.getNumSamples();

    for (int c = 0; c < outputChannels; ++c)
    {
        float* h = history.getWritePointer (c + bank * outputChannels);
        // The two ranges overlap when little has been written since the last move, hence memmove.
        if (move)
            std::memmove (h, h + at - historyLength, sizeof (float) * historyLength);

        float* block = h + (move ? historyLength : at);
        std::memcpy (block, channels[c], sizeof (float) * (size_t) numSamples);
        peaks[c] = std::max (peaks[c], peakOf (block - historyLength, numSamples));
    }

    // Advanced only after the loop, since every channel of the bank works from the same old
    // position.
    at = (move ? historyLength : at) + numSamples;
}

void TruePeakMeter::updateMeterLevels (const juce::AudioBuffer<float>& buffer, int numSamples, int bank,
                                       MeterLevels& levels) noexcept
{
    // A buffer that does not fit leaves the previous levels standing.
    if (buffer.getNumChannels() < outputChannels || numSamples > buffer.getNumSamples())
        return;

    float peaks[MeterLevels::capacity / 2] {};
    measure (buffer.getArrayOfReadPointers(), numSamples, bank, peaks);

    // A peak of 1 gives 0 dB and 0.5 about -6.02 dB; a peak of 0 hands minus infinity to set.
    for (int c = 0; c < outputChannels; ++c)
        levels.set (c + bank * outputChannels, 20.0f * std::log10 (peaks[c]));
}
