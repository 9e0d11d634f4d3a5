#pragma once

#include "engine/cell.h"

#include <Eigen/Dense>
#include <array>
#include <vector>

// One fully connected layer, y = x·W + b, with W stored input-major (in × out).
struct DenseLayer
{
    Eigen::MatrixXf W;
    Eigen::RowVectorXf b;
    Eigen::RowVectorXf y;

    void setShape (int inputs, int outputs);
    void evaluate (const Eigen::RowVectorXf& x);
};

// Turns the two knob amounts into the recurrent cell's input and recurrent weights.
class ConditioningNetwork
{
public:
    static constexpr int inputs = 2; // eqAmount, depthAmount
    static constexpr int hiddenWidth = 16;
    // Each hidden layer is followed by LeakyReLU with this slope below zero.
    static constexpr float leakyReluSlope = 0.2f;

    ConditioningNetwork();

    // Replaces Wih (2 × 36) and Whh (12 × 36) by the weights for these amounts.
    void computeWeights (float eqAmount, float depthAmount);

    std::array<DenseLayer, 4> layers;
    DenseLayer projectionIh;
    DenseLayer projectionHh;

    Eigen::MatrixXf Wih;
    Eigen::MatrixXf Whh;

    float eqAmount = 0.0f;
    float depthAmount = 0.0f;

private:
    Eigen::RowVectorXf input;
};

// The per-sample weights of one transition block: sample 0 runs on A, the last sample
// on B and sample i in between on A + i × (B − A) / (N − 1). The cell computes the same
// values on the fly; this form exists for callers that want the whole sequence.
void makeWeightSequence (const Eigen::MatrixXf& A, const Eigen::MatrixXf& B, int N,
                         std::vector<Eigen::MatrixXf>& sequence);
