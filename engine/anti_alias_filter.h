#pragma once

#include <vector>

// The low-pass that runs on the internal signal before it returns to a lower host rate:
// a direct-form FIR over one channel, processed in place, block by block.
class AntiAliasFilter
{
public:
    // The Kaiser-window low-pass at the host's Nyquist frequency (transition width 5 % of
    // the internal rate, 40 dB stopband), scaled to unity gain at DC. The window design
    // alone is 0.43 dB loud at a ratio of 2, which would make every setting louder than
    // the model was trained to be.
    static std::vector<float> designTaps (double hostRate, double internalRate);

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
