/*
 * Runs a gated recurrent cell over audio channels in place, on weights that stand still or glide
 * linearly to new ones. Weight matrices are first packed into padded, partly halved rows: end
 * holds the weights in force or the glide's target, while start and step matter only during a
 * glide. process cuts its buffer into fixed and gliding runs that share one hidden state, so each
 * run continues where the last one stopped. The matrix-taking block calls set the weights first
 * and need prepareCell before them, since they return at once while the block size is 0.
 */
#include "engine/cell.h"

#include "engine/model/cell_kernel.h"

#include <algorithm>
#include <cmath>

namespace
{
// Views the whole weight set as one flat array, which holds because a row is 56 floats, or 224
// bytes, a multiple of its 32-byte alignment. Rows therefore follow each other without padding, 14
// × 56 = 784 floats in all. A new member that broke this would put gaps into the glide arithmetic.
const float* floats (const RecurrentCell::PackedWeights& w) noexcept
{
    return &w.ih[0].r[0];
}

float* floats (RecurrentCell::PackedWeights& w) noexcept
{
    return &w.ih[0].r[0];
}

cell_kernel::FixedWeights fixedWeights (const RecurrentCell::PackedWeights& w) noexcept
{
    return { floats (w) };
}

// Sample i of the buffer runs on a + (i + shift) · d: shift places the buffer in the glide.
auto glidingWeights (const RecurrentCell::PackedWeights& a, const RecurrentCell::PackedWeights& d, int shift) noexcept
{
    // Both weight sets are captured by reference, so they must stay alive and unchanged until the
    // kernel run is over.
    return [&a, &d, shift] (int i) { return cell_kernel::GlidingWeights { floats (a), floats (d), (float) (i + shift) }; };
}

// Covers samples first up to but not including last. The kernel asks for weights per sample; here
// the callable ignores the index, so the same kernel serves fixed and gliding runs.
BRUMMEL_KERNEL_BODY void runFixedBody (const RecurrentCell::PackedWeights& w, RecurrentCell::State& s,
                                       float* const* channels, int channelCount, int first, int last)
{
    const auto fixed = fixedWeights (w);
    cell_kernel::run ([&fixed] (int) { return fixed; }, s, channels, channelCount, first, last);
}

BRUMMEL_KERNEL_BODY void runGlideBody (const RecurrentCell::PackedWeights& a, const RecurrentCell::PackedWeights& d,
                                       int shift, RecurrentCell::State& s, float* const* channels, int channelCount,
                                       int first, int last)
{
    cell_kernel::run (glidingWeights (a, d, shift), s, channels, channelCount, first, last);
}

#if BRUMMEL_HAS_AVX512_COPY
BRUMMEL_AVX512 BRUMMEL_KERNEL_BODY void runFixedWideBody (const RecurrentCell::PackedWeights& w, RecurrentCell::State& s,
                                                          float* const* channels, int channelCount, int first, int last)
{
    const auto fixed = fixedWeights (w);
    cell_kernel::runWide ([&fixed] (int) { return fixed; }, s, channels, channelCount, first, last);
}

BRUMMEL_AVX512 BRUMMEL_KERNEL_BODY void runGlideWideBody (const RecurrentCell::PackedWeights& a,
                                                          const RecurrentCell::PackedWeights& d, int shift,
                                                          RecurrentCell::State& s, float* const* channels,
                                                          int channelCount, int first, int last)
{
    cell_kernel::runWide (glidingWeights (a, d, shift), s, channels, channelCount, first, last);
}
#endif

BRUMMEL_WIDE_KERNEL_COPIES (void, runFixed,
                            (const RecurrentCell::PackedWeights& w, RecurrentCell::State& s, float* const* channels,
                             int channelCount, int first, int last),
                            (w, s, channels, channelCount, first, last))
BRUMMEL_WIDE_KERNEL_COPIES (void, runGlide,
                            (const RecurrentCell::PackedWeights& a, const RecurrentCell::PackedWeights& d, int shift,
                             RecurrentCell::State& s, float* const* channels, int channelCount, int first, int last),
                            (a, d, shift, s, channels, channelCount, first, last))

constexpr int floatsPerWeights = (int) (sizeof (RecurrentCell::PackedWeights) / sizeof (float));

// The kernels compute σ(v) as ½ + ½ tanh(v / 2) and r · ghN as (1 + tanh) · ½ghN, so the
// reset and update columns, and the recurrent candidate columns, are stored halved.
// Halving is exact in floating point, so the results are those of the unscaled weights.
void packRow (RecurrentCell::PackedRow& row, const Eigen::MatrixXf& m, Eigen::Index i, bool recurrent) noexcept
{
    // Only the recurrent candidate columns are multiplied by 1 + tanh, which is twice the reset
    // gate; the input's candidate columns are added as they are and must keep their full size.
    const float candidateScale = recurrent ? 0.5f : 1.0f;

    for (int j = 0; j < 16; ++j)
    {
        // The test also guards the read: at j = 12 the reset column would already be the first
        // update column, and the candidate column would be 36, one past the last.
        const bool unit = j < RecurrentCell::units;
        row.r[j] = unit ? 0.5f * m (i, j) : 0.0f;
        row.z[j] = unit ? 0.5f * m (i, 12 + j) : 0.0f;
        row.n[j] = unit ? candidateScale * m (i, 24 + j) : 0.0f;
    }

    for (int j = 0; j < 4; ++j)
    {
        // Copied after the loop above, so the tail holds the halved values too. Being part of the
        // flat array, it also glides in step with the lanes it duplicates.
        row.tail[j] = row.r[8 + j];
        row.tail[4 + j] = row.z[8 + j];
    }
}
// f over n values, four lanes at a time.
template <typename Function>
void inFours (const float* x, float* y, int n, Function f) noexcept
{
    for (int i = 0; i < n; i += 4)
    {
        // Zeroed so that a short last group has defined lanes: n = 10 gives groups of 4, 4 and 2,
        // the last with two zero lanes. The copies touch just count floats, so nothing beyond n is
        // read or written.
        vector_ops::v4 v {};
        const int count = std::min (4, n - i);
        __builtin_memcpy (&v, x + i, sizeof (float) * (size_t) count);
        v = f (v);
        __builtin_memcpy (y + i, &v, sizeof (float) * (size_t) count);
    }
}
} // namespace

void RecurrentCell::applyActivation (const float* x, float* y, int n) noexcept
{
    inFours (x, y, n, [] (vector_ops::v4 v) { return activation::tanh (v); });
}

void RecurrentCell::applyGate (const float* x, float* y, int n) noexcept
{
    inFours (x, y, n, [] (vector_ops::v4 v) { return activation::gate (v); });
}

RecurrentCell::RecurrentCell() = default;

void RecurrentCell::setOutputWeights (const float* linearOutWeight)
{
    for (int c = 0; c < inputs; ++c)
    {
        // The source has 12 weights per channel without padding: index 12 is already channel 1's
        // first weight and index 24 lies past the end, so lanes 12 to 15 are zeroed without
        // reading.
        for (int k = 0; k < 16; ++k)
            state.w[c][k] = k < units ? linearOutWeight[units * c + k] : 0.0f;
    }
}

void RecurrentCell::prepareCell (int newChannelCount, int newBlockSize)
{
    channelCount = newChannelCount;
    blockSize = newBlockSize;

    for (auto& v : state.h)
        v = 0.0f;
}

void RecurrentCell::reset() noexcept
{
    for (auto& v : state.h)
        v = 0.0f;

    // With both at 0 no glide is running, and process goes straight to the end weights.
    glideLength = 0;
    glidePosition = 0;
}

void RecurrentCell::pack (PackedWeights& w, const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh) noexcept
{
    for (int i = 0; i < inputs; ++i)
        packRow (w.ih[i], Wih, i, false);

    for (int k = 0; k < units; ++k)
        packRow (w.hh[k], Whh, k, true);
}

void RecurrentCell::finishBlock() noexcept
{
    // The state is a convex mix of bounded values, so it can only leave the finite range
    // through a non-finite input. Start afresh rather than stay silent until the next
    // preparation.
    for (int k = 0; k < units; ++k)
    {
        if (! std::isfinite (hiddenState (k)))
        {
            // Preparing again with the current values just zeroes the state; reset would also cut
            // short a glide that is under way.
            prepareCell (channelCount, blockSize);
            return;
        }
    }
}

void RecurrentCell::setWeights (const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh) noexcept
{
    pack (end, Wih, Whh);
    glideLength = 0;
    glidePosition = 0;
}

void RecurrentCell::weightsAtGlidePosition (PackedWeights& w) const noexcept
{
    if (glidePosition <= 0 || glidePosition >= glideLength - 1)
    {
        // Position 0 of a glide gives start; the last position, a finished glide and no glide at
        // all (both counters 0) give end. Neither case reads step, which is not computed for
        // glides of one or two samples.
        w = glidePosition <= 0 && glideLength > 0 ? start : end;
        return;
    }

    // The same arithmetic as the kernels' gliding weights, so a glide taken over mid-way
    // starts from exactly the weights its next sample would have used.
    const float i = (float) glidePosition;
    const float* a = floats (start);
    const float* d = floats (step);
    float* out = floats (w);

    for (int e = 0; e < floatsPerWeights; ++e)
        out[e] = i * d[e] + a[e];
}

void RecurrentCell::glideTo (const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh, int glideSamples) noexcept
{
    // Must come before pack and the new step, because the current weights may still depend on the
    // old end and step.
    weightsAtGlidePosition (scratch);
    start = scratch;
    pack (end, Wih, Whh);
    // A length of 0 or less becomes 1: one more sample runs on the old weights, then end applies.
    glideLength = std::max (glideSamples, 1);
    glidePosition = 0;

    if (glideLength > 2)
    {
        // d = (B − A) / (N − 1), once per glide.
        const float steps = (float) (glideLength - 1);
        const float* a = floats (start);
        const float* b = floats (end);
        float* d = floats (step);

        for (int e = 0; e < floatsPerWeights; ++e)
            d[e] = (b[e] - a[e]) / steps;
    }
}

void RecurrentCell::process (float* const* channels, int numSamples) noexcept
{
    int i = 0;

    // With a glide of 5 and calls of 3 samples, the first call runs position 0 on start, then
    // positions 1 and 2 gliding. The second runs position 3 gliding, position 4 on end, and its
    // last sample on end after the loop.
    while (i < numSamples && glidePosition < glideLength)
    {
        if (glidePosition == 0)
        {
            runFixed (start, state, channels, channelCount, i, i + 1);
            ++i;
            ++glidePosition;
        }
        else if (glidePosition < glideLength - 1)
        {
            const int count = std::min (numSamples - i, glideLength - 1 - glidePosition);
            // The shift turns buffer indices into glide positions: at buffer sample 0 and position
            // 3 it is 3, so that sample runs on start + 3 · step.
            runGlide (start, step, glidePosition - i, state, channels, channelCount, i, i + count);
            i += count;
            glidePosition += count;
        }
        else
        {
            // The last position uses end itself, as start + (N − 1) · step could miss it by
            // rounding.
            runFixed (end, state, channels, channelCount, i, i + 1);
            ++i;
            ++glidePosition;
        }
    }

    if (i < numSamples)
        runFixed (end, state, channels, channelCount, i, numSamples);

    finishBlock();
}

void RecurrentCell::processBlockFixed (float* const* channels, const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh)
{
    if (blockSize <= 0)
        return;

    setWeights (Wih, Whh);
    process (channels, blockSize);
}

void RecurrentCell::processBlockTransition (float* const* channels,
                                            const Eigen::MatrixXf& oldIh, const Eigen::MatrixXf& newIh,
                                            const Eigen::MatrixXf& oldHh, const Eigen::MatrixXf& newHh)
{
    if (blockSize <= 0)
        return;

    // Drops any earlier glide, so that glideTo picks up exactly the old matrices as its start.
    setWeights (oldIh, oldHh);
    glideTo (newIh, newHh, blockSize);
    process (channels, blockSize);
}

void RecurrentCell::processBlockTransition (float* const* channels,
                                            const std::vector<Eigen::MatrixXf>& ihSequence,
                                            const std::vector<Eigen::MatrixXf>& hhSequence)
{
    if (blockSize <= 0)
        return;

    // Both sequences need at least blockSize entries, as they are indexed unchecked. Each sample
    // gets freshly packed weights, leaving start, step and the glide counters out of it.
    for (int s = 0; s < blockSize; ++s)
    {
        pack (scratch, ihSequence[(size_t) s], hhSequence[(size_t) s]);
        runFixed (scratch, state, channels, channelCount, s, s + 1);
    }
    // Leaves the final matrices in force for later calls of process and ends any glide that was
    // pending.
    setWeights (ihSequence.back(), hhSequence.back());

    finishBlock();
}
