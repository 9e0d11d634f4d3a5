/*
 * Checks how an EQ amount and a depth amount become the recurrent weights Wih and Whh, and how one
 * matrix is carried to another in steps. A variant is loaded before its weights are computed, and
 * its matrices are then compared with reference arrays or with an earlier result.
 */
#include "test_support.h"

#include <gtest/gtest.h>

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

TEST (WeightSequence, RunsFromOldToNewInEqualSteps)
{
    Eigen::MatrixXf a (2, 3), b (2, 3);
    a << 1, -2, 3, 0.5f, 0, 7;
    b << -1, 4, 3.5f, 0.25f, 9, -7;
    std::vector<Eigen::MatrixXf> seq;

    // One entry cannot hold both ends, so a request for 1 gives two, like a request for 2.
    makeWeightSequence (a, b, 1, seq);
    ASSERT_EQ (seq.size(), 2u);
    EXPECT_EQ (seq[0], a);
    EXPECT_EQ (seq[1], b);

    makeWeightSequence (a, b, 2, seq);
    ASSERT_EQ (seq.size(), 2u);
    EXPECT_EQ (seq[0], a);
    EXPECT_EQ (seq[1], b);

    makeWeightSequence (a, b, 1115, seq);
    ASSERT_EQ (seq.size(), 1115u);
    EXPECT_EQ (seq.front(), a);
    EXPECT_EQ (seq.back(), b);
    // 1115 entries make 1114 steps, so entry 557 is half-way: the first coefficient, going from 1
    // to -1, is about 0 there. The match is exact, so the rounding of 557 · d + a counts.
    const Eigen::MatrixXf d = (b - a) / 1114.0f;
    const Eigen::MatrixXf expected = 557.0f * d + a;
    EXPECT_EQ (seq[557], expected);
}
