#pragma once

#include <cstdint>

// The polyphase resampler's inner loop, a whole run of outputs per call, so the copy of
// it for the processor (kernel_dispatch.h) is chosen once a block rather than once a
// sample.
namespace resampler_kernels
{
// The taps of one phase that are computed: from the first that is not zero to the last,
// rounded up to whole vectors.
struct Span
{
    int first = 0;
    int count = 0;
};

// The phase table: `up` rows of rowLength taps, the row each phase is stored in, and the
// span of each row.
struct Table
{
    const float* taps = nullptr;
    int rowLength = 0;
    const int* rowOf = nullptr;
    const Span* spans = nullptr;
    int up = 1;
    int wholeStep = 0;    // down / up: input samples an output advances by
    int fractionStep = 0; // down % up: and phases

    // Optional: the taps of eight consecutive outputs side by side, one table per phase of
    // the first: row s holds, in lane l, the tap output l gives input start + s (zero
    // where it has none), `window` rows. Eight outputs then cost `window` vector products
    // instead of eight dot products and their horizontal sums. Each output's sum still
    // runs over its own taps in order, the zeros adding nothing, so it is the same
    // whichever lane it falls in.
    //
    // Or, with `diagonal`, row s holds in lane l the tap output l gives input
    // start − lead + s + l: eight consecutive inputs per row instead of one for all, fewer
    // rows where outputs step by about one input. Each output's sum runs over its inputs
    // in order either way.
    const float* groupTaps = nullptr;
    int window = 0;
    bool diagonal = false;
    int lead = 0;
    int groupWholeStep = 0;    // 8 · down / up
    int groupFractionStep = 0; // 8 · down % up
};

// Where the next output reads: the index of its first tap in the input buffer, and its phase.
struct Position
{
    std::int64_t start = 0;
    int phase = 0;
};

// Writes count outputs from x into outX and, when y is not null, from y into outY, with
// h · x summed in an order that depends only on the span; advances the position.
void polyphase (const Table& table, const float* x, const float* y, float* outX, float* outY, int count,
                Position& position) noexcept;
} // namespace resampler_kernels
