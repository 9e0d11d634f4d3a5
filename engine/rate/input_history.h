#pragma once

#include "engine/engine_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Each channel's recent input for a streaming filter, held from stream index start() on:
// pushes append, inputs before the stream's start read as zeros, and what no later
// output reads is dropped from the front. Nothing allocates after prepare.
class InputHistory
{
public:
    // Room for capacity inputs per channel, and behind the newest input always room for
    // readAhead more floats, never written: a kernel's vector loads may reach that far past
    // the inputs it needs (into lanes whose taps are zero, or outputs it drops). Allocates.
    void prepare (int numChannels, int capacity, int readAhead = 0)
    {
        reach = std::max (readAhead, minimumReadAhead);
        buffers.assign ((size_t) numChannels, std::vector<float> ((size_t) (capacity + slack + reach), 0.0f));
    }

    // Back to the stream's start, whose first output reads from index firstNeeded (zeros
    // stand for the inputs before index 0).
    void reset (std::int64_t firstNeeded) noexcept
    {
        first = std::min<std::int64_t> (firstNeeded, 0);
        needed = first;
        held = (int) -first;

        for (auto& b : buffers)
            std::fill (b.begin(), b.end(), 0.0f);
    }

    // Appends numSamples to each channel. numSamples must not exceed maxPush nor the room
    // left (a precondition: a debug build stops, a release build drops what does not fit).
    void push (const float* const* input, int numSamples, int maxPush) noexcept
    {
        if (size() - held < numSamples)
            compact();

        const int room = size() - held;
        BRUMMEL_PRECONDITION (numSamples <= maxPush && numSamples <= room);
        numSamples = std::max (0, std::min (numSamples, room));

        for (size_t c = 0; c < buffers.size(); ++c)
            std::memcpy (buffers[c].data() + held, input[c], sizeof (float) * (size_t) numSamples);

        held += numSamples;
    }

    // For a producer that writes straight in rather than through push: room (wanted)
    // makes room for that many more inputs where it can (moving the kept inputs to the
    // front) and says how many fit; tail (c) is where channel c's next input goes, and
    // appended says how many were written (to every channel).
    int room (int wanted) noexcept
    {
        if (size() - held < wanted)
            compact();
        return size() - held;
    }

    float* tail (int c) noexcept { return buffers[(size_t) c].data() + held; }

    void appended (int numSamples) noexcept
    {
        BRUMMEL_PRECONDITION (numSamples >= 0 && numSamples <= size() - held);
        held += std::max (0, std::min (numSamples, size() - held));
    }

    // Forgets the inputs before index firstNeeded: their room is taken back by the next
    // push that needs it, so that the kept inputs move only once in a while.
    void dropBefore (std::int64_t firstNeeded) noexcept
    {
        needed = std::min (std::max (needed, firstNeeded), end());
    }

    std::int64_t start() const noexcept { return first; }
    std::int64_t end() const noexcept { return first + held; }

    // Channel c's input at stream index `index` (from start() on).
    const float* at (int c, std::int64_t index) const noexcept { return buffers[(size_t) c].data() + (index - first); }

private:
    // Room beyond what the caller asks for, for the inputs dropped but not yet moved out.
    static constexpr int slack = 1024;

    // A vector's width at least behind the newest input.
    static constexpr int minimumReadAhead = 8;

    int size() const noexcept { return buffers.empty() ? 0 : (int) buffers[0].size() - reach; }

    void compact() noexcept
    {
        const auto drop = (int) (needed - first);
        if (drop <= 0)
            return;

        for (auto& b : buffers)
            std::memmove (b.data(), b.data() + drop, sizeof (float) * (size_t) (held - drop));
        first += drop;
        held -= drop;
    }

    std::vector<std::vector<float>> buffers;
    int reach = minimumReadAhead; // floats behind the room, for reads past the newest input
    std::int64_t first = 0;       // the stream index of each buffer's first sample
    std::int64_t needed = 0;      // the first that a later output reads
    int held = 0;
};
