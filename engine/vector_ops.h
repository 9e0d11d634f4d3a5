#pragma once

// The compiler's vector extensions as the engine's inner loops use them. A loop marked
// BRUMMEL_TARGET_CLONES is built once for AVX2 and once for the baseline instruction set,
// and the loader picks the one the processor runs; without floating-point contraction
// both builds give bit-identical results.

#if defined(__x86_64__) && defined(__GNUC__)
#define BRUMMEL_TARGET_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define BRUMMEL_TARGET_CLONES
#endif

namespace vector_ops
{
typedef float v8 __attribute__ ((vector_size (32)));
typedef float v4 __attribute__ ((vector_size (16)));
typedef int v8i __attribute__ ((vector_size (32)));
typedef int v4i __attribute__ ((vector_size (16)));

// Every lane f.
template <typename V>
inline __attribute__ ((always_inline)) V splat (float f)
{
    return V {} + f;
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
