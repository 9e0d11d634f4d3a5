#pragma once

#include <vector>

// The low-pass that runs on the internal signal before it returns to a lower host rate:
// a direct-form FIR over one channel, processed in place, block by block.
class AntiAliasFilter
{
public:
    // Installs the taps and sizes the history for blocks of up to maxBlockSize samples.
    // Allocates; clears the history.
    void prepare (const std::vector<float>& taps, int maxBlockSize);

    void reset() noexcept;

    void process (float* samples, int numSamples) noexcept;


private:
    std::vector<float> taps;
    std::vector<float> buffer; // numTaps − 1 samples of history, then the block
    std::vector<float> output;
};
