/*
 * These tests run the recurrent cell on short signals and compare its output with recorded arrays,
 * with exact silence or with a second run of the cell. Weights come either from a loaded model
 * document through computeWeights or from seeded random matrices. They reach the cell as arguments
 * of a block call or through setWeights and glideTo. Processing works in place, so the channel
 * arrays hold input before a call and output after it, and any input needed twice is copied or
 * rebuilt. Apart from the reference run, which allows a small tolerance, signals are compared
 * bit-for-value, so both sides must round alike.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
// The reference run's filter: no padding, output t uses input t … t + 2047.
std::vector<float> validConvolution (const float* x, int length, const std::vector<float>& w)
{
    const int taps = (int) w.size();
    // With 2048 taps, 4096 inputs give 4096 - 2048 + 1 = 2049 outputs. The input must be at least
    // as long as the filter, because a negative length would turn into a huge size_t.
    std::vector<float> out ((size_t) (length - taps + 1));

    for (size_t t = 0; t < out.size(); ++t)
    {
        // Summing in double and rounding once at the end keeps the error of 2048 additions out of
        // the reference comparison.
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
            sum += (double) w[(size_t) k] * x[t + (size_t) k];
        out[t] = (float) sum;
    }

    return out;
}

// Entries are drawn in storage order from the caller's generator, which advances with each call.
// Adding or reordering calls therefore changes every matrix drawn afterwards.
Eigen::MatrixXf randomMatrix (int rows, int cols, std::mt19937& rng, float scale)
{
    std::normal_distribution<float> d (0.0f, scale);
    Eigen::MatrixXf m (rows, cols);
    for (Eigen::Index i = 0; i < m.size(); ++i)
        m.data()[i] = d (rng);
    return m;
}
} // namespace

TEST (RecurrentCell, ReproducesTheReferenceRun)
{
    for (bool highRate : { false, true })
    {
        SCOPED_TRACE (highRate ? "high-rate document" : "low-rate document");
        ModelVariant v;
        model_document::loadVariant (v, test_support::document (highRate));
        // The block call below takes Wih and Whh from the network, so they have to be computed
        // first.
        v.network.computeWeights (0.6f, 2.0f / 3.0f);

        const auto x = test_support::array (highRate, "x");
        const auto y = test_support::array (highRate, "y");
        const auto hidden = test_support::array (highRate, "hidden");
        const auto kernel = test_support::array (highRate, "conv_in.weight");

        // The array x holds both channels end to end, 4096 samples each; y does the same with 2049
        // each, hence the offset in the comparison loop.
        auto left = validConvolution (x.data(), 4096, kernel);
        auto right = validConvolution (x.data() + 4096, 4096, kernel);
        // The loops below index 2049 samples per channel, so a kernel of another length has to
        // stop the test here.
        ASSERT_EQ (left.size(), 2049u);
        float* channels[] = { left.data(), right.data() };

        v.cell.prepareCell (2, 2049);
        v.cell.processBlockFixed (channels, v.network.Wih, v.network.Whh);

        float worst = 0.0f;
        for (size_t t = 0; t < 2049; ++t)
        {
            worst = std::max (worst, std::abs (left[t] - y[t]));
            worst = std::max (worst, std::abs (right[t] - y[2049 + t]));
        }
        EXPECT_LE (worst, 1e-5f);
        RecordProperty (highRate ? "high_rate_worst_y_error" : "low_rate_worst_y_error", juce::String (worst, 3, true).toStdString());

        // Read after the run, these are the state values left by the last sample, so they also
        // catch drift that the output tolerance might hide.
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR (v.cell.hiddenState (k), hidden[(size_t) k], 1e-5f) << k;
    }
}

TEST (RecurrentCell, SilenceFromRestStaysSilent)
{
    ModelVariant v;
    model_document::loadVariant (v, test_support::document (false));
    v.network.computeWeights (0.2f, -1.0f);
    std::vector<float> l (300, 0.0f), r (300, 0.0f);
    float* ch[] = { l.data(), r.data() };
    v.cell.prepareCell (2, 300);
    v.cell.processBlockFixed (ch, v.network.Wih, v.network.Whh);

    // The comparison is exact, with no tolerance for a small residue, though a negative zero
    // passes as equal.
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << i;
}

TEST (RecurrentCell, TransitionGlidesExactlyAsTheWeightSequence)
{
    std::mt19937 rng (3);
    RecurrentCell a, b;
    std::vector<float> wout (24);
    for (auto& w : wout)
        w = std::normal_distribution<float> (0.0f, 0.3f) (rng);
    a.setOutputWeights (wout.data());
    b.setOutputWeights (wout.data());

    const auto oldIh = randomMatrix (2, 36, rng, 0.5f), newIh = randomMatrix (2, 36, rng, 0.5f);
    const auto oldHh = randomMatrix (12, 36, rng, 0.3f), newHh = randomMatrix (12, 36, rng, 0.3f);

    // The short lengths are the edge cases: one sample leaves no interval between old and new
    // weights, and two samples have only the end points.
    for (int n : { 1, 2, 3, 1115 })
    {
        std::vector<float> la ((size_t) n), ra ((size_t) n);
        for (int i = 0; i < n; ++i)
            la[(size_t) i] = ra[(size_t) i] = std::sin (0.05f * (float) i) * 0.5f + (i % 7 == 0 ? 0.3f : 0.0f);
        auto lb = la, rb = ra;
        float* cha[] = { la.data(), ra.data() };
        float* chb[] = { lb.data(), rb.data() };

        std::vector<Eigen::MatrixXf> ihSeq, hhSeq;
        makeWeightSequence (oldIh, newIh, n, ihSeq);
        makeWeightSequence (oldHh, newHh, n, hhSeq);

        a.prepareCell (2, n);
        b.prepareCell (2, n);
        a.processBlockTransition (cha, oldIh, newIh, oldHh, newHh);
        b.processBlockTransition (chb, ihSeq, hhSeq);
        EXPECT_EQ (la, lb) << n;
        EXPECT_EQ (ra, rb) << n;

        // The first sample runs on the old weights, the last on the new.
        if (n > 1)
        {
            // The first run has overwritten its input with output, so the same signal is generated
            // again.
            std::vector<float> l2 (la.size()), r2 (ra.size());
            for (int i = 0; i < n; ++i)
                l2[(size_t) i] = r2[(size_t) i] = std::sin (0.05f * (float) i) * 0.5f + (i % 7 == 0 ? 0.3f : 0.0f);
            float* ch2[] = { l2.data(), r2.data() };
            RecurrentCell c;
            c.setOutputWeights (wout.data());
            // Prepared for a block of one sample, this cell yields just the first output under the
            // old weights.
            c.prepareCell (2, 1);
            c.processBlockFixed (ch2, oldIh, oldHh);
            EXPECT_EQ (l2[0], la[0]);
        }
    }
}

// A stream's glides, one taken over half-way by a new target, give the same samples
// however the stream is cut, and the takeover starts from the weights in force.
TEST (RecurrentCell, GlidesDoNotDependOnHowTheStreamIsCut)
{
    std::mt19937 rng (9);
    std::vector<float> wout (24);
    for (auto& w : wout)
        w = std::normal_distribution<float> (0.0f, 0.3f) (rng);
    const auto ih0 = randomMatrix (2, 36, rng, 0.5f), ih1 = randomMatrix (2, 36, rng, 0.5f), ih2 = randomMatrix (2, 36, rng, 0.5f);
    const auto hh0 = randomMatrix (12, 36, rng, 0.3f), hh1 = randomMatrix (12, 36, rng, 0.3f), hh2 = randomMatrix (12, 36, rng, 0.3f);

    // The first glide starts at sample 100 and is replaced at 600. The second covers samples 600
    // to 1559, which leaves 1440 samples on settled weights.
    const int length = 3000, glide = 960, takeover = 500;
    std::vector<float> input ((size_t) length);
    for (int i = 0; i < length; ++i)
        input[(size_t) i] = std::sin (0.031f * (float) i) * 0.4f;

    // Processes the stream in pieces of the given sizes; new targets arrive at 100 and
    // 100 + takeover, which every cut below has as a boundary.
    auto run = [&] (std::vector<int> sizes) {
        RecurrentCell cell;
        cell.setOutputWeights (wout.data());
        cell.prepareCell (1, length);
        cell.setWeights (ih0, hh0);
        auto x = input;
        int position = 0;
        for (size_t k = 0; position < length; ++k)
        {
            if (position == 100)
                cell.glideTo (ih1, hh1, glide);
            if (position == 100 + takeover)
                cell.glideTo (ih2, hh2, glide);
            // Sizes are reused in a cycle and shortened at the end of the stream and at the next
            // boundary. With 250 and 1, the pieces are 100, 1, 250, 1 and then 248, landing on
            // 600. A piece that stepped over a boundary would miss the equality checks above, and
            // its glide would never start.
            int n = std::min (sizes[k % sizes.size()], length - position);
            for (int boundary : { 100, 100 + takeover })
                if (position < boundary)
                    n = std::min (n, boundary - position);
            float* channels[] = { x.data() + position };
            cell.process (channels, n);
            position += n;
        }
        return x;
    };

    const auto whole = run ({ length });
    EXPECT_EQ (run ({ 1 }), whole);
    EXPECT_EQ (run ({ 7, 64, 3 }), whole);
    EXPECT_EQ (run ({ 250, 1 }), whole);

    // Where the takeover starts, the first sample runs on the weights the glide had
    // reached: the same as a one-sample fixed run on them.
    RecurrentCell probe;
    probe.setOutputWeights (wout.data());
    probe.prepareCell (1, length);
    probe.setWeights (ih0, hh0);
    auto x = input;
    float* channels[] = { x.data() };
    probe.glideTo (ih1, hh1, glide);
    probe.process (channels, takeover);
    // Samples 0 to 499 have been processed, so the next one is step 500 of 959, about 52% of the
    // way from the first weights to the second.
    const float t = (float) takeover;
    const float steps = (float) (glide - 1);
    Eigen::MatrixXf ihAt = ih0, hhAt = hh0;
    // Dividing first, then multiplying and adding the start matters: another order could round
    // differently, and the final comparison is exact.
    for (Eigen::Index i = 0; i < ihAt.size(); ++i)
        ihAt.data()[i] = t * ((ih1.data()[i] - ih0.data()[i]) / steps) + ih0.data()[i];
    for (Eigen::Index i = 0; i < hhAt.size(); ++i)
        hhAt.data()[i] = t * ((hh1.data()[i] - hh0.data()[i]) / steps) + hh0.data()[i];
    // The copy is taken after the 500 samples and before the new target, so both cells enter the
    // compared sample with the same recurrent state.
    RecurrentCell twin = probe;
    float* next[] = { x.data() + takeover };
    auto y = x;
    float* twinNext[] = { y.data() + takeover };
    probe.glideTo (ih2, hh2, glide);
    probe.process (next, 1);
    twin.setWeights (ihAt, hhAt);
    twin.process (twinNext, 1);
    EXPECT_EQ (x[(size_t) takeover], y[(size_t) takeover]);
}

TEST (RecurrentCell, MonoFeedsItsChannelToBothInputs)
{
    ModelVariant v;
    model_document::loadVariant (v, test_support::document (false));
    v.network.computeWeights (0.4f, 0.5f);

    std::vector<float> mono (500), left (500), right (500);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = left[i] = right[i] = 0.3f * std::sin (0.02f * (float) i);

    float* monoChannels[] = { mono.data() };
    float* stereoChannels[] = { left.data(), right.data() };
    // Both copies are taken before either runs, so they share output weights and starting state
    // and differ only in the channel count.
    RecurrentCell monoCell = v.cell, stereoCell = v.cell;
    monoCell.prepareCell (1, 500);
    stereoCell.prepareCell (2, 500);
    monoCell.processBlockFixed (monoChannels, v.network.Wih, v.network.Whh);
    stereoCell.processBlockFixed (stereoChannels, v.network.Wih, v.network.Whh);
    EXPECT_EQ (mono, left);
}

TEST (RecurrentCell, RecoversFromANonFiniteState)
{
    ModelVariant v;
    model_document::loadVariant (v, test_support::document (false));
    v.network.computeWeights (0.4f, 0.5f);
    v.cell.prepareCell (2, 64);

    std::vector<float> l (64, 0.1f), r (64, 0.1f);
    l[10] = std::numeric_limits<float>::quiet_NaN();
    float* ch[] = { l.data(), r.data() };
    v.cell.processBlockFixed (ch, v.network.Wih, v.network.Whh);

    // The first block's output replaced its input, so the signal is refilled. The cell is not
    // prepared again in between: it has to get from the NaN back to finite output by itself.
    std::fill (l.begin(), l.end(), 0.1f);
    std::fill (r.begin(), r.end(), 0.1f);
    v.cell.processBlockFixed (ch, v.network.Wih, v.network.Whh);
    for (float s : l)
        ASSERT_TRUE (std::isfinite (s));
}
