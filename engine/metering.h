#pragma once

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

// The published true-peak levels in decibels: input bank, then output bank, one entry
// per output channel. Written on the audio thread and read by the editor without a
// lock, so every entry is atomic and the storage never moves.
class MeterLevels
{
public:
    static constexpr int capacity = 4;

    MeterLevels();

    int size() const noexcept { return count.load (std::memory_order_acquire); }
    float operator[] (int index) const noexcept { return levels[(size_t) index].load (std::memory_order_relaxed); }

    void set (int index, float decibels) noexcept { levels[(size_t) index].store (decibels, std::memory_order_relaxed); }

    // New entries start at 0; existing ones keep their values.
    void resize (int newSize) noexcept;

private:
    std::array<std::atomic<float>, capacity> levels;
    std::atomic<int> count { 2 };
};

// 4× oversampling true-peak detection (ITU-R BS.1770-4, Annex 2) of both banks, with
// twelve samples of history per metered channel carried from block to block.
class TruePeakMeter
{
public:
    static constexpr int historyLength = 12;
    static constexpr int phases = 4;

    // Sizes the history for the channel count and block size. A history that already
    // has this size keeps its content.
    void prepare (int outputChannels, int blockSize);

    // Meters the first outputChannels channels of the buffer into bank 0 or 1.
    void updateMeterLevels (const juce::AudioBuffer<float>& buffer, int numSamples, int bank, MeterLevels& levels) noexcept;

    // One channel's peak over its history and the new samples, without publishing.
    static float peakOf (const float* historyAndBlock, int numSamples) noexcept;


private:
    juce::AudioBuffer<float> history;
    int outputChannels = 0;
};
