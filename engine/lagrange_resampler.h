#pragma once

#include <vector>

// Fourth-order Lagrange resampling with the framework's arithmetic (five points, the
// fractional position kept in double and carried from block to block), computed over
// a contiguous copy of the input rather than a ring of five samples: the same values,
// a good deal faster.
class LagrangeResampler
{
public:
    static constexpr int points = 5;

    // Sizes the scratch space for up to maxInputSamples per call. Allocates; keeps the
    // history and the position.
    void prepare (int maxInputSamples, int maxOutputSamples);

    // Back to the state of a new resampler: zero history, position 1.
    void reset() noexcept;

    // Produces numOutput samples, reading at most numInput samples of input (zeros past
    // them). Returns the number of input samples consumed.
    int process (double speedRatio, const float* input, float* output, int numOutput, int numInput) noexcept;

private:
    float history[points] {};
    double subSamplePos = 1.0;

    std::vector<float> window;  // history, then the input, then zeros
    std::vector<int> starts;    // per output: where its five points start in window
    std::vector<float> offsets; // per output: the fractional offset
    std::vector<float> gathered[points]; // per output: its five points
};
