#include "engine/delay_line.h"
#include "engine/engine_check.h"
#include "engine/rate/polyphase_resampler.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace
{
int failures = 0;

void countFailure (const char*)
{
    ++failures;
}

// How many checks fire while body runs, with the counting handler installed.
int checksFiredBy (const std::function<void()>& body)
{
    failures = 0;
    const auto previous = engine_check::setHandler (countFailure);
    body();
    engine_check::setHandler (previous);
    return failures;
}
} // namespace

// A caller that hands over more than it prepared for is a bug: the check fires at the
// call (a debug build stops there) instead of the part silently dropping samples.
TEST (EngineCheck, OversizedCallsFireTheirPreconditionAndRightSizedOnesDoNot)
{
    constexpr int prepared = 64;
    std::vector<float> left (4 * prepared, 0.25f), right (4 * prepared, -0.25f);
    std::vector<float> outLeft (4 * prepared), outRight (4 * prepared);
    const float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };

    struct Case
    {
        const char* what;
        int samples;
        int expectedFailures;
    };
    const Case cases[] = { { "the prepared size", prepared, 0 }, { "one more", prepared + 1, 1 }, { "four times", 4 * prepared, 1 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (checksFiredBy ([&] {
                       PolyphaseResampler resampler;
                       resampler.prepare (44100.0, 96000.0, 2, prepared);
                       resampler.push (in, c.samples);
                   }),
                   c.expectedFailures)
            << "resampler push, " << c.what;

        EXPECT_EQ (checksFiredBy ([&] {
                       DelayLine delay;
                       delay.prepare (2, 10, prepared);
                       delay.process (in, out, c.samples);
                   }),
                   c.expectedFailures)
            << "delay line, " << c.what;
    }
}
