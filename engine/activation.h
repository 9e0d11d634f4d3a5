#pragma once

// The recurrent cell's tanh, lane by lane on any of the engine's vector types.
//
//     tanh x ≈ x (1 + p1 x² + p2 x⁴ + p3 x⁶ + p4 x⁸) / (1 + q1 x² + q2 x⁴ + q3 x⁶ + q4 x⁸)
//
// for |x| ≤ 8, a minimax fit of the absolute error there, and ±1 beyond (a NaN gives ±1
// too, so a non-finite input can't reach the hidden state through a gate). In float
// arithmetic it stays within RecurrentCell::activationErrorBound of tanh over every
// float, which activation_test checks.
//
// It lies twice on the path from one hidden state to the next, so it is built for
// latency: numerator and denominator are sums of powers that are all ready after four
// multiplies, summed as trees, then one division; the range check runs beside them and
// picks the result at the end. Every operation is a plain IEEE one in a fixed order, so
// each copy of the kernels gives the same bits.

#include "engine/vector_ops.h"

namespace activation
{
template <typename V>
inline __attribute__ ((always_inline)) V tanh (V x)
{
    using vector_ops::splat;
    using Bits = decltype (x < x); // the integer vector of the same shape

    const V y = x * x;
    const V y2 = y * y;
    const V y4 = y2 * y2;

    const V numerator = ((x + (splat<V> (1.31243959e-01f) * x) * y)
                         + ((splat<V> (3.18897748e-03f) * x) * y2 + ((splat<V> (1.54836307e-05f) * x) * y) * y2))
                        + (splat<V> (6.06680706e-09f) * x) * y4;
    const V denominator = ((splat<V> (1.0f) + splat<V> (4.64577138e-01f) * y)
                           + (splat<V> (2.47152504e-02f) * y2 + (splat<V> (2.78090476e-04f) * y) * y2))
                          + splat<V> (4.83559745e-07f) * y4;

    const Bits signBit = (Bits) splat<V> (-0.0f);
    const V magnitude = (V) ((Bits) x & ~signBit);
    const V unit = (V) (((Bits) x & signBit) | (Bits) splat<V> (1.0f));
    const V ratio = numerator / denominator;
    return magnitude <= splat<V> (8.0f) ? ratio : unit;
}
} // namespace activation
