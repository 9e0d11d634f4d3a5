/*
 * Runs InputConvolution on known signals and compares its output with a reference: the kernel
 * itself for an impulse, exact silence after a reset, and otherwise a plain double-precision sum.
 * prepare() takes the kernel and the channel count, then process() overwrites the samples behind
 * the channel pointers, so the references are worked out beforehand. Output sample t is held
 * against reference sample t, which leaves no room for latency at any block size.
 */
#include "engine/convolution/input_convolution.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
// The inner loop stops at m = t, so samples before the start count as zero, and the tail past the
// input's end is dropped. For t = 1 with two or more taps it sums kernel[0] * x[1] and kernel[1] *
// x[0].
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& kernel)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
        for (size_t m = 0; m < kernel.size() && m <= t; ++m)
            y[t] += (double) kernel[m] * x[t - m];
    return y;
}
} // namespace

TEST (InputConvolution, ImpulseYieldsTheDocumentKernelBackwards)
{
    const auto weights = test_support::array (false, "conv_in.weight");
    const std::vector<float> kernel (weights.rbegin(), weights.rend());

    InputConvolution conv;
    conv.prepare (kernel.data(), (int) kernel.size(), 1);

    // 552 samples longer than the 2048 taps, to show that the response ends with the kernel.
    std::vector<float> signal (2600, 0.0f);
    signal[0] = 1.0f;
    float* ch[] = { signal.data() };
    conv.process (ch, 1, (int) signal.size());

    for (size_t m = 0; m < 2048; ++m)
        ASSERT_NEAR (signal[m], weights[2047 - m], 1e-6f) << m;
    for (size_t m = 2048; m < signal.size(); ++m)
        ASSERT_NEAR (signal[m], 0.0f, 1e-6f) << m;
}

TEST (InputConvolution, MatchesDirectConvolutionForAnyBlockSizes)
{
    std::mt19937 rng (11);
    std::normal_distribution<float> noise (0.0f, 0.3f);

    for (int kernelLength : { 1, 100, 128, 129, 2048 })
    {
        // Dividing by the square root of the length keeps the filtered noise near 0.09 RMS for
        // every kernel, so one error limit suits them all.
        std::vector<float> kernel ((size_t) kernelLength);
        for (auto& k : kernel)
            k = noise (rng) / std::sqrt ((float) kernelLength);

        std::vector<float> left (9000), right (9000);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = noise (rng);
            right[i] = (float) std::sin (0.001 * (double) i * (double) i);
        }
        const auto expectedLeft = directConvolution (left, kernel);
        const auto expectedRight = directConvolution (right, kernel);

        InputConvolution conv;
        conv.prepare (kernel.data(), kernelLength, 2);

        // One round is 3615 samples. Two rounds reach 7230, and in the third the 2048 block is cut
        // to the 267 samples left of 9000.
        const int blocks[] = { 1, 127, 128, 129, 1115, 3, 2048, 64 };
        size_t done = 0;
        for (int b = 0; done < left.size(); ++b)
        {
            const int n = (int) std::min<size_t> ((size_t) blocks[b % 8], left.size() - done);
            float* ch[] = { left.data() + done, right.data() + done };
            conv.process (ch, 2, n);
            done += (size_t) n;
        }

        double worst = 0.0;
        for (size_t t = 0; t < left.size(); ++t)
        {
            worst = std::max (worst, std::abs (left[t] - expectedLeft[t]));
            worst = std::max (worst, std::abs (right[t] - expectedRight[t]));
        }
        EXPECT_LT (worst, 2e-5) << "kernel length " << kernelLength;
    }
}

TEST (InputConvolution, ChannelLeftOutOfSomeCallsStillMatchesDirectConvolution)
{
    // Channels normally run in step, in pairs; a call that leaves the second one out puts
    // them out of step, and each must go on with its own stream.
    std::mt19937 rng (5);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    std::vector<float> kernel (2048);
    for (auto& k : kernel)
        k = noise (rng) / 45.0f;

    std::vector<float> left (6000), right (6000);
    for (auto& v : left)
        v = noise (rng);
    for (auto& v : right)
        v = noise (rng);
    const auto expectedLeft = directConvolution (left, kernel);
    const auto expectedRight = directConvolution (right, kernel);

    InputConvolution conv;
    conv.prepare (kernel.data(), 2048, 2);

    // Every fourth call the left channel alone gets further ahead.
    size_t doneLeft = 0, doneRight = 0;
    for (int b = 0; doneLeft < left.size(); ++b)
    {
        const size_t m = std::min ((size_t) (100 + 61 * (b % 7)), left.size() - doneLeft);
        float* ch[] = { left.data() + doneLeft, right.data() + doneRight };
        const bool both = b % 4 != 1;
        conv.process (ch, both ? 2 : 1, (int) m);
        doneLeft += m;
        doneRight += both ? m : 0;
    }

    double worst = 0.0;
    for (size_t t = 0; t < doneLeft; ++t)
        worst = std::max (worst, std::abs (left[t] - expectedLeft[t]));
    // Samples of the right channel from doneRight on are still unprocessed input, so they are not
    // compared. It misses 1594 samples in six calls and ends at 4406.
    for (size_t t = 0; t < doneRight; ++t)
        worst = std::max (worst, std::abs (right[t] - expectedRight[t]));
    EXPECT_GT (doneRight, 3000u);
    EXPECT_LT (worst, 2e-5);
}

TEST (InputConvolution, ResetForgetsTheSignal)
{
    std::vector<float> kernel (2048, 0.01f);
    InputConvolution conv;
    conv.prepare (kernel.data(), 2048, 1);

    std::vector<float> loud (1000, 1.0f);
    float* ch[] = { loud.data() };
    conv.process (ch, 1, 1000);
    conv.reset();

    // Had the ones survived the reset, the first sample here would be 1000 * 0.01 = 10. 3000
    // samples outlast the longest tail the kernel could leave.
    std::vector<float> silence (3000, 0.0f);
    float* ch2[] = { silence.data() };
    conv.process (ch2, 1, 3000);
    for (float s : silence)
        ASSERT_EQ (s, 0.0f);
}
