#pragma once

// The recurrent cell's inner loops, written with the compiler's vector extensions so that
// one source serves both the AVX2 and the baseline build of them. Nothing here is fused
// (the library is built without floating-point contraction), so both builds give
// bit-identical results.

#include "engine/cell.h"
#include "engine/vector_ops.h"

namespace cell_kernel
{
using vector_ops::load;
using vector_ops::splat;
using vector_ops::store;
using vector_ops::v4;
using vector_ops::v4i;
using vector_ops::v8;
using vector_ops::v8i;

template <typename V>
struct IntOf;
template <>
struct IntOf<v8>
{
    using type = v8i;
};
template <>
struct IntOf<v4>
{
    using type = v4i;
};

// tanh as the matrix library computes it in single precision: a 13/6 rational
// approximation, clamped at ±7.90531 and exact (tanh v = v) below 0.0004. The numerator
// is evaluated in pairs (Estrin) for a short dependency chain.
template <typename V>
inline __attribute__ ((always_inline)) V tanh (V a)
{
    const V c = splat<V> (7.90531110763549805f);
    V x = a < c ? a : c;
    x = x > -c ? x : -c;
    const V x2 = x * x;
    const V x4 = x2 * x2;

    const V e0 = x2 * splat<V> (6.37261928875436e-04f) + splat<V> (4.89352455891786e-03f);
    const V e1 = x2 * splat<V> (5.12229709037114e-08f) + splat<V> (1.48572235717979e-05f);
    const V e2 = x2 * splat<V> (2.00018790482477e-13f) + splat<V> (-8.60467152213735e-11f);
    const V x8 = x4 * x4;

    // x · (e0 + x⁴ e1 + x⁸ e2 + x¹² a13), grouped so that few of its steps wait on each other.
    const V higher = (e1 + x4 * e2) + x8 * splat<V> (-2.76076847742355e-16f);
    const V p = x * e0 + (x * x4) * higher;

    const V f0 = x2 * splat<V> (2.26843463243900e-03f) + splat<V> (4.89352518554385e-03f);
    const V f1 = x2 * splat<V> (1.19825839466702e-06f) + splat<V> (1.18534705686654e-04f);
    const V q = f0 + x4 * f1;

    const V absA = a < splat<V> (0.0f) ? -a : a;
    return absA < splat<V> (0.0004f) ? a : p / q;
}

// σ(v) = 1 / (1 + e^−v) = ½ + ½ tanh(v / 2): one rational approximation instead of an
// exponential and a division. Takes v / 2, which the halved weights deliver directly.
template <typename V>
inline __attribute__ ((always_inline)) V sigmoidOfHalf (V halfV)
{
    return splat<V> (0.5f) * tanh (halfV) + splat<V> (0.5f);
}

inline __attribute__ ((always_inline)) float horizontalSum (v8 v)
{
    float s = 0.0f;
    for (int i = 0; i < 8; ++i)
        s += v[i];
    return s;
}

inline __attribute__ ((always_inline)) float horizontalSum (v4 v)
{
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// One row of packed weights, as vectors.
struct Row
{
    v8 r, z, n, rz;
    v4 n4;
};

inline __attribute__ ((always_inline)) Row loadRow (const RecurrentCell::PackedRow& row)
{
    return { load<v8> (row.r), load<v8> (row.z), load<v8> (row.n), load<v8> (row.rz), load<v4> (row.n4) };
}

// Weights of a fixed block.
struct FixedWeights
{
    const RecurrentCell::PackedWeights& w;

    Row ih (int i) const { return loadRow (w.ih[i]); }
    Row hh (int k) const { return loadRow (w.hh[k]); }
};

// Weights of sample i of a transition: A + i × d, multiplied then added.
struct GlidingWeights
{
    const RecurrentCell::PackedWeights& a;
    const RecurrentCell::PackedWeights& d;
    float i;

    Row at (const RecurrentCell::PackedRow& ar, const RecurrentCell::PackedRow& dr) const
    {
        const v8 s8 = splat<v8> (i);
        const v4 s4 = splat<v4> (i);
        return { s8 * load<v8> (dr.r) + load<v8> (ar.r), s8 * load<v8> (dr.z) + load<v8> (ar.z),
                 s8 * load<v8> (dr.n) + load<v8> (ar.n), s8 * load<v8> (dr.rz) + load<v8> (ar.rz),
                 s4 * load<v4> (dr.n4) + load<v4> (ar.n4) };
    }

    Row ih (int k) const { return at (a.ih[k], d.ih[k]); }
    Row hh (int k) const { return at (a.hh[k], d.hh[k]); }
};

// One step of the cell: reads x0, x1 and the state, writes the new state and y.
template <typename Weights>
inline __attribute__ ((always_inline)) void step (const Weights& w, RecurrentCell::State& s, float x0, float x1,
                                                  float& y0, float& y1)
{
    const Row i0 = w.ih (0), i1 = w.ih (1);
    const v8 giR = splat<v8> (x0) * i0.r + splat<v8> (x1) * i1.r;
    const v8 giZ = splat<v8> (x0) * i0.z + splat<v8> (x1) * i1.z;
    const v8 giN = splat<v8> (x0) * i0.n + splat<v8> (x1) * i1.n;
    const v8 giRZ = splat<v8> (x0) * i0.rz + splat<v8> (x1) * i1.rz;
    const v4 giN4 = splat<v4> (x0) * i0.n4 + splat<v4> (x1) * i1.n4;

    const v8 h8 = load<v8> (s.h);
    const v4 h4 = load<v4> (s.h + 8);

    // h · Whh. The step is bound by the latency from one hidden state to the next, and
    // on that path only the reset gate's sums wait: they run as four short chains (units
    // k, k + 4, k + 8), the update and candidate sums, needed later, as one chain each.
    v8 r[4], rz[4];
    v8 ghZ, ghN;
    v4 ghN4;

    for (int k = 0; k < 4; ++k)
    {
        const Row row = w.hh (k);
        const v8 hk = splat<v8> (s.h[k]);
        // The input's share starts one chain, saving an add once the sums meet.
        r[k] = k == 0 ? giR + hk * row.r : hk * row.r;
        rz[k] = k == 0 ? giRZ + hk * row.rz : hk * row.rz;

        if (k == 0)
        {
            ghZ = hk * row.z;
            ghN = hk * row.n;
            ghN4 = splat<v4> (s.h[k]) * row.n4;
        }
        else
        {
            ghZ += hk * row.z;
            ghN += hk * row.n;
            ghN4 += splat<v4> (s.h[k]) * row.n4;
        }
    }

    for (int k = 4; k < RecurrentCell::units; ++k)
    {
        const Row row = w.hh (k);
        const v8 hk = splat<v8> (s.h[k]);
        r[k & 3] += hk * row.r;
        rz[k & 3] += hk * row.rz;
        ghZ += hk * row.z;
        ghN += hk * row.n;
        ghN4 += splat<v4> (s.h[k]) * row.n4;
    }

    const v8 resetSum = (r[0] + r[1]) + (r[2] + r[3]);
    const v8 resetUpdateSum = (rz[0] + rz[1]) + (rz[2] + rz[3]);

    // Gate sums of the reset and update columns arrive halved, and so does ghN; with
    // r = ½ (1 + tanh), r · ghN = (1 + tanh) · ½ghN, one multiply fewer on the path from
    // one hidden state to the next.
    const v8 rPlus1 = tanh (resetSum) + splat<v8> (1.0f);
    const v8 z8 = sigmoidOfHalf (ghZ + giZ);
    const v8 rzT = tanh (resetUpdateSum);
    const v4 rPlus1x4 = __builtin_shufflevector (rzT, rzT, 0, 1, 2, 3) + splat<v4> (1.0f);
    const v4 z4 = splat<v4> (0.5f) * __builtin_shufflevector (rzT, rzT, 4, 5, 6, 7) + splat<v4> (0.5f);

    const v8 n8 = tanh (rPlus1 * ghN + giN);
    const v4 n4 = tanh (rPlus1x4 * ghN4 + giN4);

    const v8 newH8 = (splat<v8> (1.0f) - z8) * n8 + h8 * z8;
    const v4 newH4 = (splat<v4> (1.0f) - z4) * n4 + h4 * z4;
    store (s.h, newH8);
    store (s.h + 8, newH4);

    y0 = horizontalSum (newH8 * load<v8> (s.w8[0])) + horizontalSum (newH4 * load<v4> (s.w4[0]));
    y1 = horizontalSum (newH8 * load<v8> (s.w8[1])) + horizontalSum (newH4 * load<v4> (s.w4[1]));
}

// Runs samples [first, last) of a block, sample i on weightsFor (i). A mono layout feeds
// its one channel to both inputs, so a centred source sounds in mono as it does in stereo.
template <typename WeightsFor>
inline __attribute__ ((always_inline)) void run (WeightsFor weightsFor, RecurrentCell::State& s, float* const* channels,
                                                 int channelCount, int first, int last)
{
    float* left = channels[0];
    float* right = channelCount > 1 ? channels[1] : nullptr;

    // A local copy the audio can't alias, so the state may stay in registers.
    RecurrentCell::State local = s;

    for (int i = first; i < last; ++i)
    {
        float y0, y1;
        step (weightsFor (i), local, left[i], right != nullptr ? right[i] : left[i], y0, y1);
        left[i] = y0;
        if (right != nullptr)
            right[i] = y1;
    }

    s = local;
}
} // namespace cell_kernel
