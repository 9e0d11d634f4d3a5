#pragma once

// The compiler's vector extensions as the engine's inner loops use them: one source for
// the baseline and the AVX2 copy of each loop (kernel_dispatch.h).

namespace vector_ops
{
typedef float v16 __attribute__ ((vector_size (64)));
typedef float v8 __attribute__ ((vector_size (32)));
typedef float v4 __attribute__ ((vector_size (16)));

// Every lane f, written as a shuffle of lane 0 so that the compiler emits one broadcast
// (a lane-by-lane initialiser can come out as a chain of inserts or masked moves).
template <typename V>
V splat (float f);

template <>
inline __attribute__ ((always_inline)) v4 splat<v4> (float f)
{
    const v4 one { f };
    return __builtin_shufflevector (one, one, 0, 0, 0, 0);
}

template <>
inline __attribute__ ((always_inline)) v8 splat<v8> (float f)
{
    const v4 one { f };
    return __builtin_shufflevector (one, one, 0, 0, 0, 0, 0, 0, 0, 0);
}

template <>
inline __attribute__ ((always_inline)) v16 splat<v16> (float f)
{
    const v16 one { f };
    return __builtin_shufflevector (one, one, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Loads and stores at any alignment.
template <typename V>
inline __attribute__ ((always_inline)) V load (const float* p)
{
    V v;
    __builtin_memcpy (&v, p, sizeof (V));
    return v;
}

template <typename V>
inline __attribute__ ((always_inline)) void store (float* p, V v)
{
    __builtin_memcpy (p, &v, sizeof (V));
}
} // namespace vector_ops
