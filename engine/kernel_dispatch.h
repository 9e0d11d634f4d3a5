#pragma once

#include <atomic>

// Which copy of the engine's hot loops runs: each is built once for the baseline
// instruction set and, on x86, once more for AVX2 (functions marked BRUMMEL_AVX2). The
// copy is chosen once when the library loads, from what the processor offers, and
// BRUMMEL_KERNELS=baseline in the environment forces the baseline. The loops are built
// without floating-point contraction, so both copies give bit-identical results.
//
// Plain function attributes and a flag rather than the loader's indirect functions: that
// works the same with every compiler and object format the plug-in may be built for.
namespace kernel_dispatch
{
enum class Copy
{
    baseline,
    avx2
};

// The copy for a processor with or without AVX2 and a value of BRUMMEL_KERNELS (may be null).
Copy choose (const char* environmentValue, bool processorHasAvx2) noexcept;

bool processorHasAvx2() noexcept;

namespace detail
{
extern std::atomic<Copy> active;
}

// Read by the loops at each call; a relaxed load costs a plain move.
inline bool avx2Active() noexcept
{
    return detail::active.load (std::memory_order_relaxed) == Copy::avx2;
}

inline Copy activeCopy() noexcept
{
    return detail::active.load (std::memory_order_relaxed);
}

// For tests and benchmarks, never while audio runs: switches the copy, AVX2 only where
// the processor has it. Returns whether the copy asked for is now active.
bool use (Copy copy) noexcept;
} // namespace kernel_dispatch

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BRUMMEL_HAS_AVX2_COPY 1
#define BRUMMEL_AVX2 __attribute__ ((target ("avx2")))
#else
#define BRUMMEL_HAS_AVX2_COPY 0
#define BRUMMEL_AVX2
#endif

// A kernel's body, inlined into both copies of it.
#define BRUMMEL_KERNEL_BODY inline __attribute__ ((always_inline))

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
