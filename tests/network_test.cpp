#include "test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace
{
// The tolerance is relative above 1: the recurrent weights sit near 2, where one
// float ulp is already 2.4e-7, and the two sides sum four layers in different
// orders, so a few ulps apart is agreement.
void expectMatrixNear (const Eigen::MatrixXf& m, const std::vector<float>& flat, float tolerance, const char* what)
{
    // A wrong size ends this helper before flat is read out of range; the calling test carries on.
    ASSERT_EQ ((size_t) m.size(), flat.size());
    float worst = 0.0f;

    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (Eigen::Index r = 0; r < m.cols(); ++r)
        {
            // flat runs row by row while Eigen stores by column by default, so the index is built
            // by hand: with 12 columns, (1, 3) is entry 15.
            const float expected = flat[(size_t) (i * m.cols() + r)];
            worst = std::max (worst, std::abs (m (i, r) - expected) / std::max (1.0f, std::abs (expected)));
        }

    EXPECT_LE (worst, tolerance) << what;
    ::testing::Test::RecordProperty (std::string (what) + " worst error", juce::String (worst, 3, true).toStdString());
}
} // namespace

TEST (ConditioningNetwork, ReproducesTheReferenceWeights)
{
    for (bool highRate : { false, true })
    {
        ModelVariant v;
        model_document::loadVariant (v, test_support::document (highRate));

        EngineParameters p;
        p.depth = 10.0f;
        p.depthEq = 3.0f;
        p.depthEqSwitch = 1.0f;
        EXPECT_EQ (eqAmountFor (p), 0.6f);
        EXPECT_EQ (depthAmountFor (p), 0.6666667f);

        v.network.computeWeights (eqAmountFor (p), depthAmountFor (p));
        // expectMatrixNear compares total sizes, which a transposed matrix would pass; the row
        // counts pin the shape.
        ASSERT_EQ (v.network.Wih.rows(), 2);
        ASSERT_EQ (v.network.Whh.rows(), 12);
        expectMatrixNear (v.network.Wih, test_support::array (highRate, "ih"), 5e-7f, highRate ? "high-rate ih" : "low-rate ih");
        expectMatrixNear (v.network.Whh, test_support::array (highRate, "hh"), 5e-7f, highRate ? "high-rate hh" : "low-rate hh");
    }
}

TEST (ConditioningNetwork, KnobsChangeTheWeightsAndSwitchedOffEqIsValid)
{
    ModelVariant v;
    model_document::loadVariant (v, test_support::document (false));

    v.network.computeWeights (0.0f, 0.0f);
    // A copy, because the next computeWeights overwrites Whh.
    const Eigen::MatrixXf off = v.network.Whh;
    EXPECT_TRUE (off.allFinite());
    v.network.computeWeights (0.2f, 0.0f);
    EXPECT_GT ((v.network.Whh - off).cwiseAbs().maxCoeff(), 1e-4f);
    v.network.computeWeights (0.2f, 1.0f);
    EXPECT_EQ (v.network.eqAmount, 0.2f);
    EXPECT_EQ (v.network.depthAmount, 1.0f);
}

// Sample 0 on the old weights, the last on the new, equal steps between: a case worked
// by hand in steps a float holds exactly, then a long glide against the same line
// computed in double from its ends.
TEST (WeightSequence, RunsFromOldToNewInEqualSteps)
{
    Eigen::MatrixXf a (2, 3), b (2, 3);
    a << 1, -2, 3, 0.5f, 0, 7;
    b << -1, 4, 3.5f, 0.25f, 9, -7;
    std::vector<Eigen::MatrixXf> seq;

    // Too short for a step between: the old weights, then the new.
    for (int n : { 1, 2 })
    {
        makeWeightSequence (a, b, n, seq);
        ASSERT_EQ (seq.size(), 2u) << n;
        EXPECT_EQ (seq[0], a) << n;
        EXPECT_EQ (seq[1], b) << n;
    }

    // Five samples from a to b: four steps of (b - a) / 4 = (-0.5, 1.5, 0.125; -0.0625, 2.25, -3.5).
    Eigen::MatrixXf worked[5] = { Eigen::MatrixXf (2, 3), Eigen::MatrixXf (2, 3), Eigen::MatrixXf (2, 3),
                                  Eigen::MatrixXf (2, 3), Eigen::MatrixXf (2, 3) };
    worked[0] << 1, -2, 3, 0.5f, 0, 7;
    worked[1] << 0.5f, -0.5f, 3.125f, 0.4375f, 2.25f, 3.5f;
    worked[2] << 0, 1, 3.25f, 0.375f, 4.5f, 0;
    worked[3] << -0.5f, 2.5f, 3.375f, 0.3125f, 6.75f, -3.5f;
    worked[4] << -1, 4, 3.5f, 0.25f, 9, -7;
    makeWeightSequence (a, b, 5, seq);
    ASSERT_EQ (seq.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (seq[i], worked[i]) << "sample " << i;

    const int n = 1115;
    makeWeightSequence (a, b, n, seq);
    ASSERT_EQ (seq.size(), (size_t) n);
    EXPECT_EQ (seq.front(), a);
    EXPECT_EQ (seq.back(), b);
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
        for (Eigen::Index k = 0; k < a.size(); ++k)
        {
            const double t = (double) i / (double) (n - 1);
            const double onTheLine = (1.0 - t) * (double) a (k) + t * (double) b (k);
            worst = std::max (worst, std::abs ((double) seq[(size_t) i](k) - onTheLine));
        }
    // A few float ulps at the largest weight (9): rounding, far below the smallest step
    // (0.25 / 1114) that a sample out of place would be off by.
    EXPECT_LT (worst, 4e-6);
}
