#pragma once

#include <Eigen/Dense>
#include <vector>

// The 12-unit gated recurrent cell without biases, and its 12 → 2 output layer. It runs
// over the internal buffer in place; both channels of a sample are its two inputs.
//
// One step, x = [left, right] (after the input convolution), h the 12 hidden units, rows
// of 36 gate columns in the order reset, update, candidate (12 each, as PyTorch's GRU):
//
//     gi = x · Wih                         (1 × 36; Wih is 2 × 36)
//     gh = h · Whh                         (1 × 36; Whh is 12 × 36)
//     r  = σ (gi[0…11]  + gh[0…11])        reset gate
//     z  = σ (gi[12…23] + gh[12…23])       update gate
//     n  = tanh (gi[24…35] + r ⊙ gh[24…35]) candidate
//     h' = (1 − z) ⊙ n + z ⊙ h
//     y[c] = Σk Wout(k, c) · h'[k]         the two output channels
//
// Wih and Whh come from the conditioning network (network.h) for the current knobs.
//
// One step is about 500 multiply-adds and 36 rational functions, done 96 000 or 192 000
// times a second, one after the other, so the weights are kept in a vector-aligned layout
// (see cell_kernel.h) and the block loops are compiled for AVX-512, AVX2 and the baseline
// instruction set (kernel_dispatch.h).
class RecurrentCell
{
public:
    static constexpr int units = 12;
    static constexpr int gateRows = 3 * units; // reset, update, candidate
    static constexpr int inputs = 2;

    // A row of 36 gate weights, one vector of 16 lanes per gate so that unit k sits in
    // lane k of each: units 0 … 11, then four lanes of zeros. The 8-lane copies read
    // units 8 … 11 of the reset and update gates as one vector, so those eight weights are
    // stored once more behind (tail). Aligned to 32 bytes, not 64: a cell may live on the
    // stack, which the sanitizer builds align to 32 bytes only, and the 16-lane copy loads
    // with unaligned moves.
    struct alignas (32) PackedRow
    {
        float r[16], z[16], n[16];
        float tail[8]; // r[8 … 11], z[8 … 11]
    };

    struct alignas (32) PackedWeights
    {
        PackedRow ih[inputs];
        PackedRow hh[units];
    };

    RecurrentCell();

    // Wout(k, c) = linearOutWeight[12·c + k].
    void setOutputWeights (const float* linearOutWeight);

    // Stores the channel count and block size and zeroes the hidden state.
    void prepareCell (int channelCount, int blockSize);

    // Zeroes the hidden state and ends a glide on its new weights.
    void reset() noexcept;

    // Streaming use: the weights the next samples run on. setWeights takes effect at once;
    // glideTo moves from the weights the next sample would have used to the new ones over
    // glideSamples samples (the first exactly on the old weights, the last exactly on the
    // new), however the samples are later cut into calls of process.
    void setWeights (const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh) noexcept;
    void glideTo (const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh, int glideSamples) noexcept;
    bool isGliding() const noexcept { return glidePosition < glideLength; }

    // Runs numSamples samples of the stream in place.
    void process (float* const* channels, int numSamples) noexcept;

    // One block of blockSize samples on fixed weights.
    void processBlockFixed (float* const* channels, const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh);

    // A weight transition over one block: sample s runs on A + s × (B − A) / (N − 1),
    // sample 0 exactly on A and the last sample exactly on B.
    void processBlockTransition (float* const* channels,
                                 const Eigen::MatrixXf& oldIh, const Eigen::MatrixXf& newIh,
                                 const Eigen::MatrixXf& oldHh, const Eigen::MatrixXf& newHh);

    // The same transition, driven by explicit per-sample matrices.
    void processBlockTransition (float* const* channels,
                                 const std::vector<Eigen::MatrixXf>& ihSequence,
                                 const std::vector<Eigen::MatrixXf>& hhSequence);

    // The tanh and the gate σ(2x) the steps use (activation.h), over n values, and how
    // far from tanh and σ(2x) they stray at most over all floats.
    static void applyActivation (const float* x, float* y, int n) noexcept;
    static void applyGate (const float* x, float* y, int n) noexcept;
    static constexpr double activationErrorBound = 1.5e-6;
    static constexpr double gateErrorBound = 8e-7;

    float hiddenState (int k) const noexcept { return state.h[k]; }
    float outputWeight (int k, int c) const noexcept { return state.w[c][k]; }

    // The cell's running state and output layer, in the layout of the packed rows.
    struct alignas (32) State
    {
        float h[16]; // units 0 … 11, then padding
        float w[inputs][16];
    };

private:
    static void pack (PackedWeights& w, const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh) noexcept;
    void weightsAtGlidePosition (PackedWeights& w) const noexcept;
    void finishBlock() noexcept;

    State state {};
    PackedWeights start {}; // a glide's first weights
    PackedWeights step {};  // (end − start) / (glideLength − 1)
    PackedWeights end {};   // the weights once a glide is over
    PackedWeights scratch {};
    int glideLength = 0;
    int glidePosition = 0; // the glide sample the next processed sample runs on

    int channelCount = 1;
    int blockSize = 0;
};
