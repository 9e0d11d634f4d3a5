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
        n = write (in, n);

        for (size_t c = 0; c < lines.size(); ++c)
            std::memcpy (out[c], lines[c].data(), sizeof (float) * (size_t) n);

        advance (n);
    }

    // process in steps, for a caller that reads the delayed block only sometimes: write
    // takes in the block (the same precondition) and returns how many samples it took;
    // until advance, delayed (c) points to them delayed, on their own storage.
    int write (const float* const* in, int n) noexcept
    {
        BRUMMEL_PRECONDITION (n <= capacity);
        n = std::min (n, capacity);

        for (size_t c = 0; c < lines.size(); ++c)
            std::memcpy (lines[c].data() + delay, in[c], sizeof (float) * (size_t) n);

        return n;
    }

    const float* delayed (int c) const noexcept { return lines[(size_t) c].data(); }

    void advance (int n) noexcept
    {
        for (auto& line : lines)
            std::memmove (line.data(), line.data() + n, sizeof (float) * (size_t) delay);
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
