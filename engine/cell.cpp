#include "engine/cell.h"

#include <cmath>

void RecurrentCell::setOutputWeights (const float* linearOutWeight)
{
    for (int c = 0; c < inputs; ++c)
        for (int k = 0; k < units; ++k)
            wout[c][k] = linearOutWeight[units * c + k];
}

void RecurrentCell::prepareCell (int newChannelCount, int newBlockSize)
{
    channelCount = newChannelCount;
    blockSize = newBlockSize;

    for (auto& v : h)
        v = 0.0f;
}

void RecurrentCell::copyWeights (Weights& w, const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh) noexcept
{
    for (int i = 0; i < inputs; ++i)
        for (int r = 0; r < gateRows; ++r)
            w.ih[i][r] = Wih (i, r);

    for (int k = 0; k < units; ++k)
        for (int r = 0; r < gateRows; ++r)
            w.hh[k][r] = Whh (k, r);
}

void RecurrentCell::step (const Weights& w, float x0, float x1) noexcept
{
    alignas (32) float gi[gateRows];
    alignas (32) float gh[gateRows];

    for (int r = 0; r < gateRows; ++r)
        gi[r] = x0 * w.ih[0][r] + x1 * w.ih[1][r];

    for (int r = 0; r < gateRows; ++r)
        gh[r] = h[0] * w.hh[0][r];

    for (int k = 1; k < units; ++k)
        for (int r = 0; r < gateRows; ++r)
            gh[r] += h[k] * w.hh[k][r];

    // Reset and update gates together: σ(v) = 1 / (1 + e^−v).
    alignas (32) float gates[2 * units];

    for (int j = 0; j < 2 * units; ++j)
        gates[j] = -(gh[j] + gi[j]);

    Eigen::Map<Eigen::Array<float, 2 * units, 1>, Eigen::Aligned32> g (gates);
    g = (g.exp() + 1.0f).inverse();

    alignas (32) float candidate[units];

    for (int j = 0; j < units; ++j)
        candidate[j] = gates[j] * gh[2 * units + j] + gi[2 * units + j];

    Eigen::Map<Eigen::Array<float, units, 1>, Eigen::Aligned32> n (candidate);
    n = n.tanh();

    for (int j = 0; j < units; ++j)
    {
        const float z = gates[units + j];
        h[j] = (1.0f - z) * candidate[j] + h[j] * z;
    }

    for (int c = 0; c < inputs; ++c)
    {
        float sum = 0.0f;

        for (int k = 0; k < units; ++k)
            sum += h[k] * wout[c][k];

        y[c] = sum;
    }
}

inline void RecurrentCell::runSample (const Weights& w, float* const* channels, int s) noexcept
{
    // A mono layout feeds its one channel to both inputs: a centred source in stereo
    // then sounds the same as in mono.
    const float x0 = channels[0][s];
    const float x1 = channelCount > 1 ? channels[1][s] : x0;

    step (w, x0, x1);

    for (int c = 0; c < channelCount; ++c)
        channels[c][s] = y[c];
}

void RecurrentCell::finishBlock() noexcept
{
    // The state is a convex mix of bounded values, so it can only leave the finite range
    // through a non-finite input. Start afresh rather than stay silent until the next
    // preparation.
    for (auto v : h)
    {
        if (! std::isfinite (v))
        {
            for (auto& u : h)
                u = 0.0f;

            return;
        }
    }
}

void RecurrentCell::processBlockFixed (float* const* channels, const Eigen::MatrixXf& Wih, const Eigen::MatrixXf& Whh)
{
    if (blockSize <= 0)
        return;

    copyWeights (current, Wih, Whh);

    for (int s = 0; s < blockSize; ++s)
        runSample (current, channels, s);

    finishBlock();
}

void RecurrentCell::processBlockTransition (float* const* channels,
                                            const Eigen::MatrixXf& oldIh, const Eigen::MatrixXf& newIh,
                                            const Eigen::MatrixXf& oldHh, const Eigen::MatrixXf& newHh)
{
    if (blockSize <= 0)
        return;

    copyWeights (start, oldIh, oldHh);
    copyWeights (end, newIh, newHh);

    runSample (start, channels, 0);

    if (blockSize > 2)
    {
        const float steps = (float) (blockSize - 1);
        const float* a = &start.ih[0][0];
        const float* b = &end.ih[0][0];
        float* d = &delta.ih[0][0];
        constexpr int count = (inputs + units) * gateRows;

        for (int e = 0; e < count; ++e)
            d[e] = (b[e] - a[e]) / steps;

        float* w = &current.ih[0][0];

        for (int s = 1; s < blockSize - 1; ++s)
        {
            const float i = (float) s;

            for (int e = 0; e < count; ++e)
                w[e] = i * d[e] + a[e];

            runSample (current, channels, s);
        }
    }

    if (blockSize > 1)
        runSample (end, channels, blockSize - 1);

    finishBlock();
}

void RecurrentCell::processBlockTransition (float* const* channels,
                                            const std::vector<Eigen::MatrixXf>& ihSequence,
                                            const std::vector<Eigen::MatrixXf>& hhSequence)
{
    if (blockSize <= 0)
        return;

    for (int s = 0; s < blockSize; ++s)
    {
        copyWeights (current, ihSequence[(size_t) s], hhSequence[(size_t) s]);
        runSample (current, channels, s);
    }

    finishBlock();
}
