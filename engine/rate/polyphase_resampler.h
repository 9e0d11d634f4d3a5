#pragma once

#include "engine/rate/input_history.h"
#include "engine/rate/resampler_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// out / in as a ratio of small integers. Standard rates divide exactly (48 → 96 kHz is
// 2 / 1, 44.1 → 96 kHz is 320 / 147); any other rate gets the nearest ratio whose terms
// fit the filter tables, a pitch error below a twentieth of a cent.
struct ResamplingRatio
{
    int up = 1;
    int down = 1;

    static ResamplingRatio between (double inRate, double outRate);
};

// The band a conversion keeps and where its rejection starts, in Hz. The standard band
// passes min(20 kHz, 0.45 of the lower rate) and rejects from its mirror image about
// the lower rate's Nyquist frequency; a stage that only has to keep clear of images far
// away (after a half-band stage) gets a wider transition and a much shorter filter.
struct FilterBand
{
    double passEdge = 0.0;
    double stopEdge = 0.0;

    static FilterBand standard (double inRate, double outRate);
};

// Streaming sample-rate conversion by a fixed rational ratio with a polyphase
// windowed-sinc filter.
//
// Output j is the input stream band-limited and read at input position
// p_j = (j · down + offset) / up, computed in integers:
//
//     y_j = Σ x_i · h (p_j − i) / Σ h (p_j − i),  i = floor(p_j) − K + 1 … floor(p_j) + K
//     h (t) = 2 fc · sinc (2 fc t) · kaiser (t / halfWidth)
//
// with fc half-way between the band's edges (by default half the lower of the two rates),
// in cycles per input sample, and the Kaiser window as long as the attenuation and the
// band's transition ask (halfLengthFor). The phase (p_j's fraction, in
// steps of 1 / up) picks one of `up` precomputed sets of those 2K taps; dividing by their
// sum passes DC at exactly unity in every phase.
//
// The delay: h is symmetric about p_j, so the filter adds none of its own; output j is
// the input at p_j, and offset alone places it (RateConversion uses that to make the round
// trip a whole number of samples). It only waits for the K inputs past p_j. Inputs
// before the stream's start are zeros.
//
// Every output is a fixed function of the input stream, computed in a fixed order, so
// the result does not depend on how the stream is cut into pushes and pulls.
class PolyphaseResampler
{
public:
    // Passband flat to min(20 kHz, 0.45 of the lower rate) within ±0.001 dB, and whatever
    // would image or alias into the output at least this far down by default.
    static constexpr double defaultAttenuationDb = 100.0;

    // Designs the filter and sizes everything for pushes of up to maxPushSamples.
    // offset places output 0 at input position offset / up. Allocates; resets.
    void prepare (double inRate, double outRate, int numChannels, int maxPushSamples, std::int64_t offset = 0,
                  double attenuationDb = defaultAttenuationDb);
    void prepare (double inRate, double outRate, int numChannels, int maxPushSamples, std::int64_t offset,
                  double attenuationDb, FilterBand band);

    // K for a conversion: how many inputs past an output's position it waits for.
    static int halfLengthFor (double inRate, double outRate, double attenuationDb = defaultAttenuationDb);
    static int halfLengthFor (double inRate, double outRate, double attenuationDb, FilterBand band);

    // Back to the stream's start: zero history, no output produced.
    void reset() noexcept;

    // Appends numSamples to each channel. numSamples must not exceed maxPushSamples (a
    // precondition: a debug build stops, a release build drops what does not fit).
    void push (const float* const* input, int numSamples) noexcept;

    // For a stage before this one that writes its outputs straight in: how many inputs
    // fit now (at most maxPushSamples), where channel c's go, and how many were written.
    int pushRoom() noexcept { return std::min (maxPush, history.room (maxPush)); }
    float* pushTail (int c) noexcept { return history.tail (c); }
    void pushed (int numSamples) noexcept { history.appended (std::min (numSamples, maxPush)); }

    // Writes up to maxOutput outputs whose taps have all arrived; returns how many.
    int pull (float* const* output, int maxOutput) noexcept;

    // How many outputs are ready once inputCount inputs have been pushed in all.
    std::int64_t outputsReadyAfter (std::int64_t inputCount) const noexcept;

    // The most outputs one push of maxPushSamples can make ready.
    int maxOutputsPerPush() const noexcept;

    ResamplingRatio ratio() const noexcept { return r; }
    int halfLength() const noexcept { return K; }

private:
    // prepare's steps: each phase's taps and the span of them computed; the tables of eight
    // outputs side by side, where they fit; the input history's size.
    void designPhases (double inRate, double attenuationDb, FilterBand band);
    void prepareGroupTables();
    void prepareHistory();

    std::int64_t firstNeededInput (std::int64_t outputIndex) const noexcept;

    ResamplingRatio r;
    int wholeStep = 0;    // down / up
    int fractionStep = 0; // down % up
    int K = 1;
    int channels = 0;
    int maxPush = 0;
    std::int64_t offset = 0;
    int rowLength = 0;                          // 2K, padded with zeros to whole vectors
    std::vector<float> taps;                    // up phases × rowLength
    std::vector<resampler_kernels::Span> spans; // per row
    std::vector<int> rowOf;                     // the row a phase's taps are stored in
    std::vector<float> groupTaps;               // resampler_kernels::Table::groupTaps, where they fit
    int groupStart = 0;                         // from groupTaps.data() to its first 32-byte boundary
    int groupWindow = 0;
    bool groupDiagonal = false; // resampler_kernels::Table::diagonal
    int groupLead = 0;          // inputs before an output's first tap that its group reads

    InputHistory history;

    std::int64_t produced = 0;
};
