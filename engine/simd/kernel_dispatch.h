#pragma once

#include <atomic>

// Which copy of the engine's hot loops runs: each is built once for the baseline
// instruction set and, on x86, once more for AVX2 (functions marked BRUMMEL_AVX2); the
// recurrent cell's also for AVX-512 where the compiler and the platform's calling
// convention allow (BRUMMEL_AVX512). The copy is chosen once when the library loads, from
// what the processor offers; BRUMMEL_KERNELS=baseline or =avx2 in the environment caps
// it. The loops are built without floating-point contraction, so all copies give
// bit-identical results.
//
// Plain function attributes and a flag rather than the loader's indirect functions: that
// works the same with every compiler and object format the plug-in may be built for.
namespace kernel_dispatch
{
// In order of preference; each processor that runs one runs those before it.
enum class Copy
{
    baseline,
    avx2,
    avx512
};

// The copy for a processor whose best is `best`, capped by a value of BRUMMEL_KERNELS
// (may be null).
Copy choose (const char* environmentValue, Copy best) noexcept;

bool processorHasAvx2() noexcept;
bool processorHasAvx512() noexcept; // and a copy built for it

// The best copy this processor runs.
Copy bestCopy() noexcept;

namespace detail
{
extern std::atomic<Copy> active;
}

// Read by the loops at each call; a relaxed load costs a plain move. Loops without an
// AVX-512 copy run their AVX2 one under it.
inline bool avx2Active() noexcept
{
    return detail::active.load (std::memory_order_relaxed) != Copy::baseline;
}

inline bool avx512Active() noexcept
{
    return detail::active.load (std::memory_order_relaxed) == Copy::avx512;
}

inline Copy activeCopy() noexcept
{
    return detail::active.load (std::memory_order_relaxed);
}

// For tests and benchmarks, never while audio runs: switches the copy, a wider one only
// where the processor runs it. Returns whether the copy asked for is now active.
bool use (Copy copy) noexcept;
} // namespace kernel_dispatch

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BRUMMEL_HAS_AVX2_COPY 1
#define BRUMMEL_AVX2 __attribute__ ((target ("avx2")))
#else
#define BRUMMEL_HAS_AVX2_COPY 0
#define BRUMMEL_AVX2
#endif

// 64-bit Windows aligns the stack to 16 bytes only, where GCC spills 64-byte vectors
// with aligned moves, so the AVX-512 copies are left out there.
#if BRUMMEL_HAS_AVX2_COPY && defined(__x86_64__) && ! defined(_WIN32)
#define BRUMMEL_HAS_AVX512_COPY 1
#define BRUMMEL_AVX512 __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw")))
#else
#define BRUMMEL_HAS_AVX512_COPY 0
#endif

// A kernel's body, inlined into both copies of it. So is every function a body calls
// that takes or returns a vector: the copies pass vectors in different registers, and a
// vector handed across a real call between functions built for different instruction
// sets arrives garbled. The compilers' notes on that convention (-Wpsabi) are off for
// the kernel files, which keep to this rule.
#define BRUMMEL_KERNEL_BODY inline __attribute__ ((always_inline))

// For the small accessors and lambdas the kernels build their vectors with: GCC inlines
// them by itself (its objects hold no copy of one), and its code stays as measured;
// Clang, under the sanitizers, calls some of them.
#if defined(__clang__)
#define BRUMMEL_VECTOR_INLINE __attribute__ ((always_inline))
#else
#define BRUMMEL_VECTOR_INLINE
#endif

// Defines a kernel `name` whose body is nameBody (a BRUMMEL_KERNEL_BODY function in an
// unnamed namespace of the same file): its baseline copy, its AVX2 copy, and the function
// that runs the active one.
#define BRUMMEL_KERNEL_COPIES(result, name, parameters, arguments)                              \
    namespace                                                                                   \
    {                                                                                           \
    result name##Baseline parameters noexcept { return name##Body arguments; }                  \
    BRUMMEL_AVX2 result name##Avx2 parameters noexcept { return name##Body arguments; }         \
    }                                                                                           \
    result name parameters noexcept                                                             \
    {                                                                                           \
        return kernel_dispatch::avx2Active() ? name##Avx2 arguments : name##Baseline arguments; \
    }

// The same for a kernel with an AVX-512 copy, whose body there is nameWideBody.
#if BRUMMEL_HAS_AVX512_COPY
#define BRUMMEL_WIDE_KERNEL_COPIES(result, name, parameters, arguments)                         \
    namespace                                                                                   \
    {                                                                                           \
    result name##Baseline parameters noexcept { return name##Body arguments; }                  \
    BRUMMEL_AVX2 result name##Avx2 parameters noexcept { return name##Body arguments; }         \
    BRUMMEL_AVX512 result name##Avx512 parameters noexcept { return name##WideBody arguments; } \
    }                                                                                           \
    result name parameters noexcept                                                             \
    {                                                                                           \
        if (kernel_dispatch::avx512Active())                                                    \
            return name##Avx512 arguments;                                                      \
        return kernel_dispatch::avx2Active() ? name##Avx2 arguments : name##Baseline arguments; \
    }
#else
#define BRUMMEL_WIDE_KERNEL_COPIES(result, name, parameters, arguments) \
    BRUMMEL_KERNEL_COPIES (result, name, parameters, arguments)
#endif
