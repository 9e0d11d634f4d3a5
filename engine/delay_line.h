#pragma once

#include "engine/engine_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

// A whole-sample delay of every channel, for blocks of up to maxBlock samples.
class DelayLine
{
public:
    // Allocates; clears.
    void prepare (int numChannels, int delaySamples, int maxBlock)
    {
        delay = std::max (delaySamples, 0);
        capacity = std::max (maxBlock, 0);
        lines.assign ((size_t) std::max (numChannels, 0), std::vector<float> ((size_t) (delay + capacity), 0.0f));
    }

    void reset() noexcept
    {
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);
    }

    // out[c] = in[c] delayed; out must not alias in. n must not exceed maxBlock (a
    // precondition: a debug build stops, a release build delays only the first maxBlock).
    void process (const float* const* in, float* const* out, int n) noexcept
    {
        BRUMMEL_PRECONDITION (n <= capacity);
        n = std::min (n, capacity);

        for (size_t c = 0; c < lines.size(); ++c)
        {
            float* line = lines[c].data();
            std::memcpy (line + delay, in[c], sizeof (float) * (size_t) n);
            std::memcpy (out[c], line, sizeof (float) * (size_t) n);
            std::memmove (line, line + n, sizeof (float) * (size_t) delay);
        }
    }

    int delaySamples() const noexcept { return delay; }

private:
    // Per channel: the last `delay` input samples, then room for one block of up to
    // maxBlock, which process writes behind them before reading the block's output
    // from the front.
    std::vector<std::vector<float>> lines;
    int delay = 0;
    int capacity = 0;
};
