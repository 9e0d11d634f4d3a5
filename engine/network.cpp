#include "engine/network.h"

#include <algorithm>

namespace
{
constexpr int gateRows = RecurrentCell::gateRows;
constexpr int cellInputs = RecurrentCell::inputs;
constexpr int cellUnits = RecurrentCell::units;
} // namespace

void DenseLayer::setShape (int inputs, int outputs)
{
    W = Eigen::MatrixXf::Zero (inputs, outputs);
    b = Eigen::RowVectorXf::Zero (outputs);
    y = Eigen::RowVectorXf::Zero (outputs);
}

void DenseLayer::evaluate (const Eigen::RowVectorXf& x)
{
    // Summed in input order, one output at a time, so the result does not depend on the
    // vector width the matrix library happens to pick.
    const auto inputs = (int) W.rows();
    const auto outputs = (int) W.cols();

    for (int o = 0; o < outputs; ++o)
    {
        float sum = 0.0f;

        for (int i = 0; i < inputs; ++i)
            sum += x[i] * W (i, o);

        y[o] = sum + b[o];
    }
}

ConditioningNetwork::ConditioningNetwork()
{
    layers[0].setShape (inputs, hiddenWidth);

    for (size_t l = 1; l < layers.size(); ++l)
        layers[l].setShape (hiddenWidth, hiddenWidth);

    projectionIh.setShape (hiddenWidth, cellInputs * gateRows);
    projectionHh.setShape (hiddenWidth, cellUnits * gateRows);
    input = Eigen::RowVectorXf::Zero (inputs);
}

void ConditioningNetwork::computeWeights (float newEqAmount, float newDepthAmount)
{
    eqAmount = newEqAmount;
    depthAmount = newDepthAmount;
    input << eqAmount, depthAmount;

    const Eigen::RowVectorXf* x = &input;

    for (auto& layer : layers)
    {
        layer.evaluate (*x);

        for (Eigen::Index o = 0; o < layer.y.size(); ++o)
            layer.y[o] = std::max (leakyReluSlope * layer.y[o], layer.y[o]);

        x = &layer.y;
    }

    projectionIh.evaluate (*x);
    projectionHh.evaluate (*x);

    // The projections are laid out input-major: output 36·i + r is the weight from cell
    // input (or hidden unit) i to gate row r.
    Wih.resize (cellInputs, gateRows);
    Whh.resize (cellUnits, gateRows);

    for (int i = 0; i < cellInputs; ++i)
        for (int r = 0; r < gateRows; ++r)
            Wih (i, r) = projectionIh.y[gateRows * i + r];

    for (int k = 0; k < cellUnits; ++k)
        for (int r = 0; r < gateRows; ++r)
            Whh (k, r) = projectionHh.y[gateRows * k + r];
}

void makeWeightSequence (const Eigen::MatrixXf& A, const Eigen::MatrixXf& B, int N,
                         std::vector<Eigen::MatrixXf>& sequence)
{
    sequence.clear();
    sequence.push_back (A);

    if (N > 2)
    {
        const Eigen::MatrixXf d = (B - A) / (float) (N - 1);

        for (int i = 1; i <= N - 2; ++i)
            sequence.push_back ((float) i * d + A);
    }

    sequence.push_back (B);
}
