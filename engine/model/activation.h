#pragma once

// The recurrent cell's tanh and gate, lane by lane on any of the engine's vector types.
//
//     tanh x ≈ N / D = x (1 + p1 x² + p2 x⁴ + p3 x⁶) / (1 + q1 x² + q2 x⁴ + q3 x⁶)
//
// for |x| ≤ reach, a minimax fit of the absolute error there with tanh'(0) = 1 kept
// exact, and ±1 beyond (a NaN gives ±1 too, so a non-finite input can't reach the hidden
// state through a gate). The gates are logistic: σ(2x) = (1 + tanh x) / 2 = (D + N) / 2D,
// one division like tanh's, 0 or 1 beyond reach. In float arithmetic both stay within
// RecurrentCell::activationErrorBound and gateErrorBound of the exact functions over
// every float, which activation_test checks.
//
// Both lie on the path from one hidden state to the next, so they are built for latency
// and few multiplies: x², x⁴, then two terms each for N and D, one division; the range
// check runs beside them and picks the result at the end. Every operation is a plain IEEE
// one in a fixed order, so each copy of the kernels gives the same bits.

#include "engine/simd/vector_ops.h"

namespace activation
{
// Where the fit ends; 1 − tanh (reach) is as large as the fit's own error.
constexpr float reach = 7.1f;

template <typename V>
struct Ratio
{
    V numerator, denominator;
};

template <typename V>
inline __attribute__ ((always_inline)) Ratio<V> ratio (V x)
{
    using vector_ops::splat;

    const V y = x * x;
    const V y2 = y * y;
    const V numerator = x * (splat<V> (1.0f) + splat<V> (1.230806857e-01f) * y)
                        + (x * y2) * (splat<V> (2.280391753e-03f) + splat<V> (3.935273980e-06f) * y);
    const V denominator = (splat<V> (1.0f) + splat<V> (4.564064741e-01f) * y)
                          + y2 * (splat<V> (2.109287679e-02f) + splat<V> (1.425963565e-04f) * y);
    return { numerator, denominator };
}

template <typename V>
using BitsOf = decltype (V {} < V {}); // the integer vector of the same shape

template <typename V>
inline __attribute__ ((always_inline)) V magnitude (V x)
{
    using Bits = BitsOf<V>;
    return (V) ((Bits) x & ~(Bits) vector_ops::splat<V> (-0.0f));
}

// ±1 with the sign of x.
template <typename V>
inline __attribute__ ((always_inline)) V tanhBeyondReach (V x)
{
    using Bits = BitsOf<V>;
    return (V) (((Bits) x & (Bits) vector_ops::splat<V> (-0.0f)) | (Bits) vector_ops::splat<V> (1.0f));
}

// 1 where x is positive, 0 where negative (by the sign bit, NaN included).
template <typename V>
inline __attribute__ ((always_inline)) V gateBeyondReach (V x)
{
    using Bits = BitsOf<V>;
    return (V) (~((Bits) x >> 31) & (Bits) vector_ops::splat<V> (1.0f));
}

template <typename V>
inline __attribute__ ((always_inline)) V tanh (V x)
{
    const auto r = ratio (x);
    const V inside = r.numerator / r.denominator;
    return magnitude (x) <= vector_ops::splat<V> (reach) ? inside : tanhBeyondReach (x);
}

// σ(2x): the kernels store the gates' weights halved, so this is the gate of their sum.
template <typename V>
inline __attribute__ ((always_inline)) V gate (V x)
{
    const auto r = ratio (x);
    const V inside = (r.denominator + r.numerator) / (r.denominator + r.denominator);
    return magnitude (x) <= vector_ops::splat<V> (reach) ? inside : gateBeyondReach (x);
}

// tanh in lanes 0 … 3 and the gate in lanes 4 … 7, with one division: the same bits in
// each lane as tanh and gate give.
inline __attribute__ ((always_inline)) vector_ops::v8 tanhThenGate (vector_ops::v8 x)
{
    using vector_ops::v8;
    using Bits = BitsOf<v8>;
    const Bits gateLanes { 0, 0, 0, 0, -1, -1, -1, -1 };

    const auto r = ratio (x);
    const v8 top = gateLanes ? r.denominator + r.numerator : r.numerator;
    const v8 bottom = gateLanes ? r.denominator + r.denominator : r.denominator;
    const v8 beyond = gateLanes ? gateBeyondReach (x) : tanhBeyondReach (x);
    const v8 inside = top / bottom;
    return magnitude (x) <= vector_ops::splat<v8> (reach) ? inside : beyond;
}
} // namespace activation
