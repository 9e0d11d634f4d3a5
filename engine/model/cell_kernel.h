#pragma once

// The recurrent cell's inner loops, written with the compiler's vector extensions. Two
// shapes of the same step: one with a 16-lane vector per gate (the AVX-512 copy), one
// with 8-lane vectors and the last four units of the reset and update gates sharing one
// (the AVX2 and baseline copies). Every weight column and every unit goes through the
// same operations in the same order in both, and nothing is fused (the library is built
// without floating-point contraction), so all copies give bit-identical results. Every
// function here that takes or returns a vector is inlined (kernel_dispatch.h).

#include "engine/model/activation.h"
#include "engine/cell.h"
#include "engine/simd/kernel_dispatch.h"
#include "engine/simd/vector_ops.h"

#if BRUMMEL_HAS_AVX512_COPY
#include <immintrin.h>
#endif

namespace cell_kernel
{
using vector_ops::load;
using vector_ops::splat;
using vector_ops::store;
using vector_ops::v16;
using vector_ops::v4;
using vector_ops::v8;

constexpr int units = RecurrentCell::units;

// Where a gate's lanes of a packed row start, counted in floats from the first row: rows
// 0 and 1 are the inputs', row 2 + k unit k's.
constexpr int rowFloats = (int) (sizeof (RecurrentCell::PackedRow) / sizeof (float));
constexpr int resetGate = 0, updateGate = 16, candidateGate = 32, tailGate = 48;

constexpr int at (int row, int gate) { return row * rowFloats + gate; }

inline __attribute__ ((always_inline)) v8 join (v4 low, v4 high)
{
    return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The weights of a block on fixed weights.
struct FixedWeights
{
    const float* w;

    template <typename V>
    BRUMMEL_VECTOR_INLINE V get (int offset) const
    {
        return load<V> (w + offset);
    }
};

// The weights of sample i of a transition: A + i × d, multiplied then added.
struct GlidingWeights
{
    const float* a;
    const float* d;
    float i;

    template <typename V>
    BRUMMEL_VECTOR_INLINE V get (int offset) const
    {
        return splat<V> (i) * load<V> (d + offset) + load<V> (a + offset);
    }
};

// A gate column's share of h · Whh, from the 12 units broadcast to every lane (b) and
// the column's weights by row (weight (row)): six pairs of units, then a tree, so that
// the sums wait on four adds after the products.
template <typename V, typename Weight>
inline __attribute__ ((always_inline)) V pairs (const V* b, Weight weight, V (&p)[units / 2])
{
#pragma GCC unroll 6
    for (int m = 0; m < units / 2; ++m)
        p[m] = b[2 * m] * weight (2 + 2 * m) + b[2 * m + 1] * weight (3 + 2 * m);
    return (p[0] + p[1]) + (p[2] + p[3]);
}

// The reset and update gates' sums, the input's share joining the last pair.
template <typename V, typename Weight>
inline __attribute__ ((always_inline)) V gateSum (const V* b, Weight weight, V input)
{
    V p[units / 2];
    const V front = pairs (b, weight, p);
    return front + ((p[4] + p[5]) + input);
}

// The candidate's recurrent sum, kept apart from its input share.
template <typename V, typename Weight>
inline __attribute__ ((always_inline)) V recurrentSum (const V* b, Weight weight)
{
    V p[units / 2];
    const V front = pairs (b, weight, p);
    return front + (p[4] + p[5]);
}

// The gates after the sums, for one group of lanes. The reset and update sums arrive
// halved, so the update gate is activation::gate of its sum, and the reset gate is
// ½ + ½ tanh of it; the candidate's recurrent sum g arrives halved too:
// r · 2g = (1 + tanh) · g. h' = (1 − z) n + z h, both factors ready before n.
template <typename V>
inline __attribute__ ((always_inline)) V candidate (V tReset, V g, V input)
{
    return activation::tanh (tReset * g + (g + input));
}

template <typename V>
inline __attribute__ ((always_inline)) V update (V z, V h, V n)
{
    return (splat<V> (1.0f) - z) * n + z * h;
}

// The output layer y[c] = Σk Wout(k, c) · h[k] from the products of units 0 … 11 of both
// channels, in lanes 0 … 3 (channel 0) and 4 … 7 (channel 1) of three vectors: units
// k, k + 4 and k + 8 summed lane by lane, then pairs. Nothing later waits for it.
inline __attribute__ ((always_inline)) void outputSums (v8 first, v8 second, v8 third, float& y0, float& y1)
{
    const v8 s = (first + second) + third;
    const v4 p = __builtin_shufflevector (s, s, 0, 2, 4, 6) + __builtin_shufflevector (s, s, 1, 3, 5, 7);
    y0 = p[0] + p[1];
    y1 = p[2] + p[3];
}

// ---- 16 lanes: unit k in lane k of one vector per gate. The AVX-512 copy alone runs
// this shape, so its broadcasts are written for that instruction set: the compiler builds
// a broadcast of a variable lane by lane there, and rebuilds constant index vectors at
// every step.
//
// Clang checks each call's vector arguments against the instruction sets of both
// functions as written, inlined or not, and refuses a 512-bit vector handed from an
// AVX-512 function to one built for the baseline, as the shared helpers above are. With
// Clang the shape's members are built as those helpers are, and get AVX-512 where runWide
// inlines them; their broadcasts are plain shuffles, which Clang turns into one permute
// each. GCC's code is as above.

#if BRUMMEL_HAS_AVX512_COPY
#if defined(__clang__)
#define BRUMMEL_WIDE_MEMBER
#else
#define BRUMMEL_WIDE_MEMBER BRUMMEL_AVX512
#endif

struct Wide
{
    v16 h;
    v16 w0, w1; // output weights of channels 0 and 1
#if ! defined(__clang__)
    __m512i unit[units]; // index vectors: unit k in every lane
#endif

    template <typename Weights>
    BRUMMEL_WIDE_MEMBER inline __attribute__ ((always_inline)) void step (const Weights& w, float x0, float x1, float& y0,
                                                                          float& y1)
    {
        v16 b[units];
#if defined(__clang__)
        for (int k = 0; k < units; ++k)
            b[k] = splat<v16> (h[k]);

        const v16 s0 = splat<v16> (x0), s1 = splat<v16> (x1);
#else
        for (int k = 0; k < units; ++k)
            b[k] = (v16) _mm512_permutexvar_ps (unit[k], (__m512) h);

        const v16 s0 = (v16) _mm512_broadcastss_ps (_mm_set_ss (x0)), s1 = (v16) _mm512_broadcastss_ps (_mm_set_ss (x1));
#endif
        auto input = [&] (int gate) BRUMMEL_VECTOR_INLINE { return s0 * w.template get<v16> (at (0, gate)) + s1 * w.template get<v16> (at (1, gate)); };
        auto column = [&w] (int gate) { return [&w, gate] (int row) BRUMMEL_VECTOR_INLINE { return w.template get<v16> (at (row, gate)); }; };

        const v16 reset = gateSum (b, column (resetGate), input (resetGate));
        const v16 updateSum = gateSum (b, column (updateGate), input (updateGate));
        const v16 g = recurrentSum (b, column (candidateGate));

        const v16 tReset = activation::tanh (reset);
        const v16 z = activation::gate (updateSum);
        h = update (z, h, candidate (tReset, g, input (candidateGate)));

        const v16 p0 = h * w0, p1 = h * w1;
        outputSums (__builtin_shufflevector (p0, p1, 0, 1, 2, 3, 16, 17, 18, 19),
                    __builtin_shufflevector (p0, p1, 4, 5, 6, 7, 20, 21, 22, 23),
                    __builtin_shufflevector (p0, p1, 8, 9, 10, 11, 24, 25, 26, 27), y0, y1);
    }

    BRUMMEL_WIDE_MEMBER void load (const RecurrentCell::State& s)
    {
        h = vector_ops::load<v16> (s.h);
        w0 = vector_ops::load<v16> (s.w[0]);
        w1 = vector_ops::load<v16> (s.w[1]);

#if ! defined(__clang__)
        // Opaque to the optimiser, so they stay loaded rather than rebuilt.
        for (int k = 0; k < units; ++k)
        {
            unit[k] = _mm512_set1_epi32 (k);
            asm(""
                : "+v"(unit[k]));
        }
#endif
    }

    // The padding lanes never reach units 0 … 11; they are left at zero in the state.
    BRUMMEL_WIDE_MEMBER void save (RecurrentCell::State& s) const
    {
        store (s.h, h);
        for (int k = units; k < 16; ++k)
            s.h[k] = 0.0f;
    }
};

#undef BRUMMEL_WIDE_MEMBER
#endif

// ---- 8 lanes: units 0 … 7 of each gate in one vector, units 8 … 11 of the reset and
// update gates in one (the rows' tail, stored once more as one vector), of the candidate
// in a 4-lane one.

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

inline __attribute__ ((always_inline)) v4 low (v8 v) { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
inline __attribute__ ((always_inline)) v4 high (v8 v) { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

struct Narrow
{
    v8 h8;
    v4 h4;
    v8 w8[2]; // output weights of units 0 … 7
    v4 w4[2]; // and of units 8 … 11

    template <typename Weights>
    inline __attribute__ ((always_inline)) void step (const Weights& w, float x0, float x1, float& y0, float& y1)
    {
        v8 b[units];
        v4 b4[units];
#pragma GCC unroll 12
        for (int k = 0; k < units; ++k)
        {
            b[k] = lane (h8, h4, k);
            b4[k] = low (b[k]);
        }

        const v8 s0 = splat<v8> (x0), s1 = splat<v8> (x1);
        auto input = [&] (int gate) BRUMMEL_VECTOR_INLINE { return s0 * w.template get<v8> (at (0, gate)) + s1 * w.template get<v8> (at (1, gate)); };
        auto column = [&w] (int gate) { return [&w, gate] (int row) BRUMMEL_VECTOR_INLINE { return w.template get<v8> (at (row, gate)); }; };
        auto tail = [&w] (int row) BRUMMEL_VECTOR_INLINE { return w.template get<v8> (at (row, tailGate)); };
        auto candidateTail = [&w] (int row) BRUMMEL_VECTOR_INLINE { return w.template get<v4> (at (row, candidateGate + 8)); };
        const v8 inputTail = s0 * tail (0) + s1 * tail (1);
        const v4 inputCandidateTail = low (s0) * candidateTail (0) + low (s1) * candidateTail (1);

        const v8 reset = gateSum (b, column (resetGate), input (resetGate));
        const v8 resetUpdateTail = gateSum (b, tail, inputTail);
        const v8 updateSum = gateSum (b, column (updateGate), input (updateGate));
        const v8 g = recurrentSum (b, column (candidateGate));
        const v4 g4 = recurrentSum (b4, candidateTail);

        const v8 tReset = activation::tanh (reset);
        const v8 tTail = activation::tanhThenGate (resetUpdateTail); // tanh of the reset sums, the update gates
        const v8 z = activation::gate (updateSum);
        h8 = update (z, h8, candidate (tReset, g, input (candidateGate)));
        h4 = update (high (tTail), h4, candidate (low (tTail), g4, inputCandidateTail));

        const v8 p0 = h8 * w8[0], p1 = h8 * w8[1];
        outputSums (__builtin_shufflevector (p0, p1, 0, 1, 2, 3, 8, 9, 10, 11),
                    __builtin_shufflevector (p0, p1, 4, 5, 6, 7, 12, 13, 14, 15), join (h4 * w4[0], h4 * w4[1]), y0, y1);
    }

    void load (const RecurrentCell::State& s)
    {
        h8 = vector_ops::load<v8> (s.h);
        h4 = vector_ops::load<v4> (s.h + 8);
        for (int c = 0; c < 2; ++c)
        {
            w8[c] = vector_ops::load<v8> (s.w[c]);
            w4[c] = vector_ops::load<v4> (s.w[c] + 8);
        }
    }

    void save (RecurrentCell::State& s) const
    {
        store (s.h, h8);
        store (s.h + 8, h4);
    }
};

// Runs samples [first, last) of a block, sample i on weightsFor (i), in the given shape.
// A mono layout feeds its one channel to both inputs, so a centred source sounds in mono
// as it does in stereo. (A macro, so that the AVX-512 shape's loop is compiled for it.)
#define BRUMMEL_CELL_RUN(Shape)                                                                 \
    do                                                                                          \
    {                                                                                           \
        float* left = channels[0];                                                              \
        float* right = channelCount > 1 ? channels[1] : nullptr;                                \
        Shape cell;                                                                             \
        cell.load (s);                                                                          \
                                                                                                \
        for (int i = first; i < last; ++i)                                                      \
        {                                                                                       \
            float y0, y1;                                                                       \
            cell.step (weightsFor (i), left[i], right != nullptr ? right[i] : left[i], y0, y1); \
            left[i] = y0;                                                                       \
            if (right != nullptr)                                                               \
                right[i] = y1;                                                                  \
        }                                                                                       \
                                                                                                \
        cell.save (s);                                                                          \
    } while (false)

template <typename WeightsFor>
inline __attribute__ ((always_inline)) void run (WeightsFor weightsFor, RecurrentCell::State& s, float* const* channels,
                                                 int channelCount, int first, int last)
{
    BRUMMEL_CELL_RUN (Narrow);
}

#if BRUMMEL_HAS_AVX512_COPY
template <typename WeightsFor>
BRUMMEL_AVX512 inline __attribute__ ((always_inline)) void runWide (WeightsFor weightsFor, RecurrentCell::State& s,
                                                                    float* const* channels, int channelCount, int first,
                                                                    int last)
{
    BRUMMEL_CELL_RUN (Wide);
}
#endif

#undef BRUMMEL_CELL_RUN
} // namespace cell_kernel
