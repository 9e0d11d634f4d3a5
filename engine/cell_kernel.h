#pragma once

// The recurrent cell's inner loops, written with the compiler's vector extensions so that
// one source serves both the AVX2 and the baseline build of them. Nothing here is fused
// (the library is built without floating-point contraction), so both builds give
// bit-identical results.

#include "engine/cell.h"
#include "engine/kernel_dispatch.h"
#include "engine/vector_ops.h"

namespace cell_kernel
{
using vector_ops::load;
using vector_ops::splat;
using vector_ops::store;
using vector_ops::v4;
using vector_ops::v8;

// tanh as the matrix library computes it in single precision: a 13/6 rational
// approximation, clamped at ±7.90531 and exact (tanh v = v) below 0.0004. It lies on the
// path from one hidden state to the next twice per step, so the numerator is grouped for
// the shortest chain: x (a1 + a3 x²) + x⁵ (a5 + a7 x²) + x⁹ ((a9 + a11 x²) + x⁴ a13),
// three multiplies and two adds deep after x⁴.
template <typename V>
inline __attribute__ ((always_inline)) V tanh (V a)
{
    const V c = splat<V> (7.90531110763549805f);
    V x = a < c ? a : c;
    x = x > -c ? x : -c;
    const V x2 = x * x;
    const V x4 = x2 * x2;
    const V x5 = x * x4;
    const V x9 = x5 * x4;

    const V e0 = x2 * splat<V> (6.37261928875436e-04f) + splat<V> (4.89352455891786e-03f);
    const V e1 = x2 * splat<V> (5.12229709037114e-08f) + splat<V> (1.48572235717979e-05f);
    const V e2 = x2 * splat<V> (2.00018790482477e-13f) + splat<V> (-8.60467152213735e-11f);
    const V p = (x * e0 + x5 * e1) + x9 * (e2 + x4 * splat<V> (-2.76076847742355e-16f));

    const V f0 = x2 * splat<V> (2.26843463243900e-03f) + splat<V> (4.89352518554385e-03f);
    const V f1 = x2 * splat<V> (1.19825839466702e-06f) + splat<V> (1.18534705686654e-04f);
    const V q = f0 + x4 * f1;

    const V absA = a < splat<V> (0.0f) ? -a : a;
    return absA < splat<V> (0.0004f) ? a : p / q;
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

// The output layer y[c] = Σk Wout(k, c) · h[k] for both channels at once: the products
// of units 0 … 7 folded onto those of 8 … 11, then pairs. Nothing later waits for it.
struct OutputLayer
{
    v8 w8[2];
    v4 w4[2];

    inline __attribute__ ((always_inline)) void apply (v8 h8, v4 h4, float& y0, float& y1) const
    {
        const v8 a = h8 * w8[0], b = h8 * w8[1];
        const v4 s0 = (__builtin_shufflevector (a, a, 0, 1, 2, 3) + __builtin_shufflevector (a, a, 4, 5, 6, 7)) + h4 * w4[0];
        const v4 s1 = (__builtin_shufflevector (b, b, 0, 1, 2, 3) + __builtin_shufflevector (b, b, 4, 5, 6, 7)) + h4 * w4[1];
        const v4 pairs = __builtin_shufflevector (s0, s1, 0, 2, 4, 6) + __builtin_shufflevector (s0, s1, 1, 3, 5, 7);
        y0 = pairs[0] + pairs[1];
        y1 = pairs[2] + pairs[3];
    }
};

// Unit k of the hidden state in every lane, straight from the registers.
inline __attribute__ ((always_inline)) v8 lane (v8 h8, v4 h4, int k)
{
    switch (k)
    {
        case 0: return __builtin_shufflevector (h8, h8, 0, 0, 0, 0, 0, 0, 0, 0);
        case 1: return __builtin_shufflevector (h8, h8, 1, 1, 1, 1, 1, 1, 1, 1);
        case 2: return __builtin_shufflevector (h8, h8, 2, 2, 2, 2, 2, 2, 2, 2);
        case 3: return __builtin_shufflevector (h8, h8, 3, 3, 3, 3, 3, 3, 3, 3);
        case 4: return __builtin_shufflevector (h8, h8, 4, 4, 4, 4, 4, 4, 4, 4);
        case 5: return __builtin_shufflevector (h8, h8, 5, 5, 5, 5, 5, 5, 5, 5);
        case 6: return __builtin_shufflevector (h8, h8, 6, 6, 6, 6, 6, 6, 6, 6);
        case 7: return __builtin_shufflevector (h8, h8, 7, 7, 7, 7, 7, 7, 7, 7);
        case 8: return __builtin_shufflevector (h4, h4, 0, 0, 0, 0, 0, 0, 0, 0);
        case 9: return __builtin_shufflevector (h4, h4, 1, 1, 1, 1, 1, 1, 1, 1);
        case 10: return __builtin_shufflevector (h4, h4, 2, 2, 2, 2, 2, 2, 2, 2);
        default: return __builtin_shufflevector (h4, h4, 3, 3, 3, 3, 3, 3, 3, 3);
    }
}

// One step of the cell. h holds the hidden state in memory, where each unit is
// broadcast from; h8 and h4 hold the same values in registers.
//
// The step is bound by the latency from one hidden state to the next: the reset gate's
// sums, its tanh, the candidate's tanh and the update. Only the reset sums are on that
// path, so they add as a balanced tree; everything else (the update gate, the candidate's
// sums, the input's share, the output layer) runs beside it.
template <typename Weights>
inline __attribute__ ((always_inline)) void step (const Weights& w, float* h, v8& h8, v4& h4, float x0, float x1,
                                                  const OutputLayer& out, float& y0, float& y1)
{
    const Row i0 = w.ih (0), i1 = w.ih (1);
    const v8 giR = splat<v8> (x0) * i0.r + splat<v8> (x1) * i1.r;
    const v8 giZ = splat<v8> (x0) * i0.z + splat<v8> (x1) * i1.z;
    const v8 giN = splat<v8> (x0) * i0.n + splat<v8> (x1) * i1.n;
    const v8 giRZ = splat<v8> (x0) * i0.rz + splat<v8> (x1) * i1.rz;
    const v4 giN4 = splat<v4> (x0) * i0.n4 + splat<v4> (x1) * i1.n4;

    // h · Whh, two units at a time: the reset sums as six pairs, then a tree of them.
    v8 r[RecurrentCell::units / 2], rz[RecurrentCell::units / 2];
    v8 ghZ = giZ, ghN = splat<v8> (0.0f);
    v4 ghN4 = splat<v4> (0.0f);

#pragma GCC unroll 6
    for (int k = 0; k < RecurrentCell::units; k += 2)
    {
        const Row a = w.hh (k), b = w.hh (k + 1);
        const v8 ha = lane (h8, h4, k), hb = lane (h8, h4, k + 1);
        r[k / 2] = ha * a.r + hb * b.r;
        rz[k / 2] = ha * a.rz + hb * b.rz;
        ghZ += ha * a.z + hb * b.z;
        ghN += ha * a.n + hb * b.n;
        ghN4 += __builtin_shufflevector (ha, ha, 0, 1, 2, 3) * a.n4 + __builtin_shufflevector (hb, hb, 0, 1, 2, 3) * b.n4;
    }

    // The input's share joins the last pair.
    const v8 resetSum = ((r[0] + r[1]) + (r[2] + r[3])) + (r[4] + (r[5] + giR));
    const v8 resetUpdateSum = ((rz[0] + rz[1]) + (rz[2] + rz[3])) + (rz[4] + (rz[5] + giRZ));

    // Gate sums of the reset and update columns arrive halved, and so do ghN and ghN4:
    // with r = ½ (1 + t), r · ghN = t · ½ghN + ½ghN, whose second term is ready early.
    const v8 t = tanh (resetSum);
    const v8 tZ = tanh (ghZ);
    const v8 tRZ = tanh (resetUpdateSum);

    // h' = (1 − z) n + z h with z = ½ (1 + tZ): both factors are ready before n.
    const v8 keep8 = splat<v8> (0.5f) - splat<v8> (0.5f) * tZ;
    const v8 z8 = splat<v8> (0.5f) * tZ + splat<v8> (0.5f);
    const v4 tZ4 = __builtin_shufflevector (tRZ, tRZ, 4, 5, 6, 7);
    const v4 keep4 = splat<v4> (0.5f) - splat<v4> (0.5f) * tZ4;
    const v4 z4 = splat<v4> (0.5f) * tZ4 + splat<v4> (0.5f);
    const v8 zh8 = z8 * h8;
    const v4 zh4 = z4 * h4;

    const v8 n8 = tanh (t * ghN + (ghN + giN));
    const v4 n4 = tanh (__builtin_shufflevector (tRZ, tRZ, 0, 1, 2, 3) * ghN4 + (ghN4 + giN4));

    h8 = keep8 * n8 + zh8;
    h4 = keep4 * n4 + zh4;
    store (h, h8);
    store (h + 8, h4);

    out.apply (h8, h4, y0, y1);
}

// Runs samples [first, last) of a block, sample i on weightsFor (i). A mono layout feeds
// its one channel to both inputs, so a centred source sounds in mono as it does in stereo.
template <typename WeightsFor>
inline __attribute__ ((always_inline)) void run (WeightsFor weightsFor, RecurrentCell::State& s, float* const* channels,
                                                 int channelCount, int first, int last)
{
    float* left = channels[0];
    float* right = channelCount > 1 ? channels[1] : nullptr;

    // The state in a local the audio can't alias, and in registers.
    alignas (32) float h[16];
    for (int k = 0; k < 16; ++k)
        h[k] = s.h[k];
    v8 h8 = load<v8> (h);
    v4 h4 = load<v4> (h + 8);
    const OutputLayer out { { load<v8> (s.w8[0]), load<v8> (s.w8[1]) }, { load<v4> (s.w4[0]), load<v4> (s.w4[1]) } };

    for (int i = first; i < last; ++i)
    {
        float y0, y1;
        step (weightsFor (i), h, h8, h4, left[i], right != nullptr ? right[i] : left[i], out, y0, y1);
        left[i] = y0;
        if (right != nullptr)
            right[i] = y1;
    }

    for (int k = 0; k < 16; ++k)
        s.h[k] = h[k];
}
} // namespace cell_kernel
