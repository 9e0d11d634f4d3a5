#pragma once

#include <cmath>

// The Kaiser window the resamplers' windowed-sinc filters use, for an attenuation of
// 50 dB or more (Kaiser's formula for beta).
namespace kaiser_window
{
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

inline double beta (double attenuationDb)
{
    return 0.1102 * (attenuationDb - 8.7);
}

// The window at u, the distance from its centre over its half-width: 0 outside ±1.
inline double at (double u, double beta)
{
    return std::abs (u) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - u * u)) / besselI0 (beta) : 0.0;
}
} // namespace kaiser_window
