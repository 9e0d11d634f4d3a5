#pragma once

#include <array>
#include <atomic>
#include <limits>
#include <juce_audio_basics/juce_audio_basics.h>

// The published true-peak levels in decibels: input bank, then output bank, one entry
// per output channel. Written on the audio thread and read by the editor without a
// lock, so every entry is atomic and the storage never moves.
class MeterLevels
{
public:
    static constexpr int capacity = 4;
    static constexpr float silence = -std::numeric_limits<float>::infinity();

    MeterLevels();

    int size() const noexcept { return count.load (std::memory_order_acquire); }
    float operator[] (int index) const noexcept { return levels[(size_t) index].load (std::memory_order_relaxed); }

    void set (int index, float decibels) noexcept { levels[(size_t) index].store (decibels, std::memory_order_relaxed); }

    // New entries read silence; existing ones keep their values.
    void resize (int newSize) noexcept;

    // Every entry back to silence.
    void clear() noexcept;

private:
    std::array<std::atomic<float>, capacity> levels;
    std::atomic<int> count { 2 };
};

// 4× oversampling true-peak detection (ITU-R BS.1770-4, Annex 2) of both banks. Every
// sample is examined with the filter's full twelve taps, twelve samples after it arrives,
// and the history carries from block to block, so the reading does not depend on how
// the stream is cut.
class TruePeakMeter
{
public:
    static constexpr int taps = 12;
    static constexpr int phases = 4;
    // Samples kept from one call to the next: twelve not yet examined, eleven more that
    // their filter reaches back to.
    static constexpr int historyLength = 2 * taps - 1;

    // Sizes the history for the channel count and for blocks of up to maxBlockSize. A
    // meter whose sizes do not change keeps its history.
    void prepare (int outputChannels, int maxBlockSize);
    void reset() noexcept;

    // Takes numSamples (at most maxBlockSize) of each of the first outputChannels
    // channels into bank 0 or 1 and raises peaks[c] to each one's true peak (linear).
    void measure (const float* const* channels, int numSamples, int bank, float* peaks) noexcept;

    // measure, then publishes the levels of one block in decibels.
    void updateMeterLevels (const juce::AudioBuffer<float>& buffer, int numSamples, int bank, MeterLevels& levels) noexcept;

    // The peak over numSamples positions of a run of historyLength samples followed by
    // numSamples new ones, without publishing.
    static float peakOf (const float* historyAndBlock, int numSamples) noexcept;

private:
    // Room for at least this many samples behind the history, so that short blocks move
    // it only once in a while.
    static constexpr int leastRoom = 1024;

    // Per channel of each bank: samples up to filled[bank], the last historyLength of them
    // the history, then room.
    juce::AudioBuffer<float> history;
    std::array<int, 2> filled { historyLength, historyLength };
    int outputChannels = 0;
    int maxBlock = 0;
};
