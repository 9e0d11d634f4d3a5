#pragma once

#include <algorithm>

// A value that moves to a new target in a straight line over a fixed number of samples,
// one sample at a time, so where the host's block boundaries fall makes no difference.
// A new target taken mid-way starts a fresh line from wherever the value has got to.
class LinearRamp
{
public:
    void reset (float value) noexcept
    {
        current = target = value;
        remaining = 0;
    }

    void setTarget (float newTarget, int samples) noexcept
    {
        if (newTarget == target)
            return;

        target = newTarget;
        remaining = std::max (samples, 1);
        step = (target - current) / (float) remaining;
    }

    // The value for the next sample; the last step lands exactly on the target.
    float next() noexcept
    {
        if (remaining > 0)
            current = --remaining == 0 ? target : current + step;

        return current;
    }

    bool isRamping() const noexcept { return remaining > 0; }
    float value() const noexcept { return current; }
    float targetValue() const noexcept { return target; }

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;
};
