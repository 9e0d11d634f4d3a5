#pragma once

#include <Eigen/Dense>
#include <vector>

// The 12-unit gated recurrent cell without biases, and its 12 → 2 output layer. It runs
// over the internal buffer in place; both channels of a sample are its two inputs.
//
// Weights are copied into fixed, aligned arrays once per block so that one step is a
// handful of short loops the compiler vectorises, with no allocation and no branching.
class RecurrentCell
{
public:
    static constexpr int units = 12;
    static constexpr int gateRows = 36;
    static constexpr int inputs = 2;

    // Wout(k, c) = linearOutWeight[12·c + k].
    void setOutputWeights (const float* linearOutWeight);

    // Stores the channel count and block size and zeroes the hidden state.
    void prepareCell (int channelCount, int blockSize);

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

    const float* hiddenState() const noexcept { return h; }
    float outputWeight (int k, int c) const noexcept { return wout[c][k]; }
    int getBlockSize() const noexcept { return blockSize; }
    int getChannelCount() const noexcept { return channelCount; }

private:
    struct alignas (32) Weights
    {
        float ih[inputs][gateRows];
        float hh[units][gateRows];
    };

    static void copyWeights (Weights& w, const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh) noexcept;
    void step (const Weights& w, float x0, float x1) noexcept;
    void runSample (const Weights& w, float* const* channels, int s) noexcept;
    void finishBlock() noexcept;

    alignas (32) float h[units] {};
    alignas (32) float wout[inputs][units] {};
    alignas (32) float y[inputs] {};

    Weights current {};
    Weights start {};
    Weights delta {};
    Weights end {};

    int channelCount = 1;
    int blockSize = 0;
};
