#pragma once

#include <algorithm>
#include <cmath>

// What the rate converters' windowed-sinc filters share: the band they keep, Kaiser's
// estimate of the length a transition asks for, and the Kaiser window, for an attenuation
// of 50 dB or more (Kaiser's formula for beta).
namespace filter_design
{
constexpr double pi = 3.14159265358979323846;

// The edge of the band a conversion keeps: 20 kHz, or 0.45 of the lower rate where that
// rate's Nyquist frequency leaves less room.
inline double passEdge (double lowerRate)
{
    return std::min (20000.0, 0.45 * lowerRate);
}

// Kaiser's estimate of the window's half-width for the attenuation and a transition of the
// given width, in the reciprocal of the width's unit: samples for cycles per sample,
// seconds for Hz.
inline double kaiserHalfWidth (double attenuationDb, double transition)
{
    return (attenuationDb - 7.95) / (2.285 * 2.0 * pi * transition) / 2.0;
}

// Zeroth-order modified Bessel function of the first kind, by its power series.
inline double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1.0e-17 * sum; ++k)
    {
        const double t = x / (2.0 * k);
        term *= t * t;
        sum += term;
    }
    return sum;
}

inline double kaiserBeta (double attenuationDb)
{
    return 0.1102 * (attenuationDb - 8.7);
}

// The window at u, the distance from its centre over its half-width: 0 outside ±1.
inline double kaiserWindow (double u, double beta)
{
    return std::abs (u) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - u * u)) / besselI0 (beta) : 0.0;
}
} // namespace filter_design
