#include "engine/rate/half_band_fir.h"

#include "engine/simd/kernel_dispatch.h"
#include "engine/simd/vector_ops.h"

#include <algorithm>
#include <cstddef>
#include <utility>

// Loads, not arithmetic, bound a convolution that loads the input once per tap and
// output vector. Tap m + 8 reads the input vector for output vector v + 1 that tap m
// reads for v, so the taps go by their residue mod 8: eight of a residue, broadcast,
// stay in registers while each input vector loaded serves every (tap, output vector)
// pair it belongs to, about a third of the loads in all.
//
// Each output sums, for each block of 64 taps and within it each residue r in turn, the
// taps r + 8t from the largest t down: the same order whether it falls in a tile of six
// vectors, a shorter one, or the last few outputs.
namespace
{
using vector_ops::load;
using vector_ops::splat;
using vector_ops::store;
using vector_ops::v8;

constexpr int block = 64;
constexpr size_t tileVectors = 8;

// acc[v] += k[t − T0] · in where input vector U meets output vector v with tap t = v − U.
// A function rather than a lambda: AddressSanitizer marks each closure's scope, and the
// thousands of them here took its build a quarter of an hour. Pointers, not array
// references: the bodies for different V are the same and get merged, after which the
// bounds warnings would see one V's accumulators indexed as another's.
template <size_t T0, size_t T1, int U, size_t v>
inline void meetOne (const v8* k, const v8& in, v8* acc) noexcept
{
    constexpr int t = (int) v - U;
    if constexpr (t >= (int) T0 && t < (int) T1)
        acc[v] += k[(size_t) t - T0] * in;
}

template <size_t V, size_t T0, size_t T1, int U, size_t... v>
inline __attribute__ ((always_inline)) void meet (const v8 (&k)[T1 - T0], v8 in, v8 (&acc)[V],
                                                  std::index_sequence<v...>) noexcept
{
    (meetOne<T0, T1, U, v> (k, in, acc), ...);
}

template <size_t V, size_t T0, size_t T1, size_t... u>
inline __attribute__ ((always_inline)) void sweep (const v8 (&k)[T1 - T0], const float* xr, v8 (&acc)[V],
                                                   std::index_sequence<u...>) noexcept
{
    // u rising, so each output's taps fall.
    (meet<V, T0, T1, (int) u + 1 - (int) T1> (k, load<v8> (xr + 8 * ((int) u + 1 - (int) T1)), acc,
                                              std::make_index_sequence<V>()),
     ...);
}

// acc[v] += Σt h[8t] · xr[8 (v − t)] over taps t = T1 − 1 down to T0 of one residue; h at
// the residue's first tap, xr at the input that tap meets for the tile's first output.
template <size_t V, size_t T0, size_t T1>
inline __attribute__ ((always_inline)) void someTaps (const float* h, const float* xr, v8 (&acc)[V]) noexcept
{
    v8 k[T1 - T0];
    for (size_t t = T0; t < T1; ++t)
        k[t - T0] = splat<v8> (h[8 * t]);

    sweep<V, T0, T1> (k, xr, acc, std::make_index_sequence<V + T1 - T0 - 1>());
}

// How many of a residue's T taps to take at once, from the top: as many as leave the
// registers for the accumulators and input vectors, by measurement.
constexpr size_t tapsAtOnce (size_t T)
{
    return T <= 4 ? T : T == 5 || T == 8 ? 3
                                         : 4;
}

template <size_t V, size_t T>
inline __attribute__ ((always_inline)) void residue (const float* h, const float* xr, v8 (&acc)[V]) noexcept
{
    constexpr size_t P = tapsAtOnce (T);
    someTaps<V, T - P, T> (h, xr, acc);
    if constexpr (T > P)
        residue<V, T - P> (h, xr, acc);
}

// All taps of a tile of V output vectors, whose last block of taps has T of some residues
// and T − 1 of the others: the accumulators stay in registers throughout.
template <size_t V, size_t T>
inline __attribute__ ((always_inline)) void tile (const float* taps, int numTaps, const float* x, float* out) noexcept
{
    v8 acc[V];
    for (size_t v = 0; v < V; ++v)
        acc[v] = splat<v8> (0.0f);

    int b = 0;
    for (; b + block < numTaps; b += block)
        for (int r = b; r < b + 8; ++r)
            residue<V, 8> (taps + r, x - r, acc);

    // Residues below `full` have T taps in the last block.
    const int full = b + (numTaps - b) - 8 * ((int) T - 1);
    int r = b;
    for (; r < full; ++r)
        residue<V, T> (taps + r, x - r, acc);
    if constexpr (T > 1)
        for (; r < b + 8; ++r)
            residue<V, T - 1> (taps + r, x - r, acc);

    for (size_t v = 0; v < V; ++v)
        store (out + 8 * v, acc[v]);
}

template <size_t T>
inline __attribute__ ((always_inline)) void run (const float* taps, int numTaps, const float* x, float* out, int count) noexcept
{
    int i = 0;
    for (; i + 8 * (int) tileVectors <= count; i += 8 * (int) tileVectors)
        tile<tileVectors, T> (taps, numTaps, x + i, out + i);
    if (i + 32 <= count)
    {
        tile<4, T> (taps, numTaps, x + i, out + i);
        i += 32;
    }
    if (i + 16 <= count)
    {
        tile<2, T> (taps, numTaps, x + i, out + i);
        i += 16;
    }
    if (i + 8 <= count)
    {
        tile<1, T> (taps, numTaps, x + i, out + i);
        i += 8;
    }

    for (; i < count; ++i)
    {
        float a = 0.0f;
        for (int b = 0; b < numTaps; b += block)
        {
            const int length = std::min (block, numTaps - b);
            for (int r = 0; r < std::min (8, length); ++r)
                for (int m = b + r + (length - r - 1) / 8 * 8; m >= b + r; m -= 8)
                    a += taps[m] * x[i - m];
        }
        out[i] = a;
    }
}

BRUMMEL_KERNEL_BODY void convolveBody (const float* taps, int numTaps, const float* x, float* out, int count) noexcept
{
    if (numTaps <= 0)
    {
        std::fill (out, out + std::max (count, 0), 0.0f);
        return;
    }

    // Taps of the most numerous residues in the last block.
    switch ((numTaps - 1) % block / 8 + 1)
    {
        case 1: run<1> (taps, numTaps, x, out, count); break;
        case 2: run<2> (taps, numTaps, x, out, count); break;
        case 3: run<3> (taps, numTaps, x, out, count); break;
        case 4: run<4> (taps, numTaps, x, out, count); break;
        case 5: run<5> (taps, numTaps, x, out, count); break;
        case 6: run<6> (taps, numTaps, x, out, count); break;
        case 7: run<7> (taps, numTaps, x, out, count); break;
        default: run<8> (taps, numTaps, x, out, count); break;
    }
}
} // namespace

namespace half_band_fir
{
BRUMMEL_KERNEL_COPIES (void, convolve, (const float* taps, int numTaps, const float* x, float* out, int count),
                       (taps, numTaps, x, out, count))
} // namespace half_band_fir
