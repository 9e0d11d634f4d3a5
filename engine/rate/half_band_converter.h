#pragma once

#include "engine/rate/input_history.h"

#include <cstdint>
#include <vector>

// Streaming conversion by exactly 2, up or down, with a linear-phase half-band filter:
// every second tap of it is zero but the centre, so only the odd taps are computed, and
// going up, every second output is an input sample as it is.
//
// At the higher rate the filter is h (n) = sinc (n / 2) · kaiser (n / halfWidth), its
// transition from the passband edge (min (20 kHz, 0.45 of the lower rate)) to that edge's
// mirror about a quarter of the higher rate, and 2M odd taps long (n = ±1, ±3, …,
// ±(2M − 1)); they are scaled so that each phase passes DC at exactly unity.
//
//   up:    u[2i] = x[i],  u[2i + 1] = Σm g[m] · x[i + M − m]           (m = 0 … 2M − 1)
//   down:  z[j]  = ½ · v[2j + e] + ½ Σm g[m] · v[2j + e + 2M − 1 − 2m]
//
// Going down the input is kept as its even and its odd samples apart, so the sum is a
// plain convolution of the odd ones.
//
// Up adds no delay: u[k] is the input at k / 2. Down reads its output j at input position
// 2j + e, e the offset (even) that RateConversion places the round trip with. Inputs
// before the stream's start are zeros. Every output is a fixed function of the input
// stream, computed in a fixed order, whatever the pushes and pulls.
class HalfBandConverter
{
public:
    enum class Direction
    {
        up,
        down
    };

    // M for a lower rate and an attenuation: how many inputs past an output's position
    // (in input samples, going up; in pairs of them, going down) the filter reaches.
    static int reachFor (double lowerRate, double attenuationDb);

    // Designs the filter and sizes everything for pushes of up to maxPushSamples.
    // Allocates; resets.
    void prepare (Direction direction, double lowerRate, int numChannels, int maxPushSamples, double attenuationDb,
                  std::int64_t offset = 0);

    // Back to the stream's start.
    void reset() noexcept;

    // Appends numSamples (at most maxPushSamples) to each channel.
    void push (const float* const* input, int numSamples) noexcept;

    // Writes up to maxOutput outputs whose inputs have all arrived (going up, in whole
    // pairs); returns how many. Going up, output may be another stage's history.
    int pull (float* const* output, int maxOutput) noexcept;

    std::int64_t outputsReadyAfter (std::int64_t inputCount) const noexcept;
    int maxOutputsPerPush() const noexcept;
    int reach() const noexcept { return M; }

private:
    int pullUp (float* const* output, int maxOutput) noexcept;
    int pullDown (float* const* output, int maxOutput) noexcept;
    void forgetUnread() noexcept;

    Direction direction = Direction::up;
    int M = 1;
    int channels = 0;
    int maxPush = 0;
    std::int64_t offset = 0;
    std::vector<float> taps; // g, 2M of them; going down, already halved

    // Going up, the input; going down, v[2k] at index k in evens, v[2k + 1] in odds.
    InputHistory history, evens, odds;
    std::int64_t produced = 0;

    std::vector<float> scratch; // odd outputs going up
    static constexpr int chunk = 448;
};
