#include "engine/simd/kernel_dispatch.h"

#include <cstdlib>
#include <cstring>

namespace kernel_dispatch
{
namespace detail
{
// The baseline until the library's initialisation has looked at the processor, so a
// loop run earlier is still correct.
std::atomic<Copy> active { Copy::baseline };
} // namespace detail

Copy choose (const char* environmentValue, Copy best) noexcept
{
    if (environmentValue != nullptr && std::strcmp (environmentValue, "baseline") == 0)
        return Copy::baseline;

    if (environmentValue != nullptr && std::strcmp (environmentValue, "avx2") == 0 && best == Copy::avx512)
        return Copy::avx2;

    return best;
}

bool processorHasAvx2() noexcept
{
#if BRUMMEL_HAS_AVX2_COPY
    // Also checks that the operating system saves the wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

bool processorHasAvx512() noexcept
{
#if BRUMMEL_HAS_AVX512_COPY
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0
           && __builtin_cpu_supports ("avx512dq") != 0 && __builtin_cpu_supports ("avx512bw") != 0;
#else
    return false;
#endif
}

Copy bestCopy() noexcept
{
    if (processorHasAvx512() && processorHasAvx2())
        return Copy::avx512;

    return processorHasAvx2() ? Copy::avx2 : Copy::baseline;
}

bool use (Copy copy) noexcept
{
    if (copy > bestCopy())
        return false;

    detail::active.store (copy, std::memory_order_relaxed);
    return true;
}

namespace
{
// Chosen once, when the library loads, never on the audio thread.
const bool chosenAtLoad = use (choose (std::getenv ("BRUMMEL_KERNELS"), bestCopy()));
} // namespace
} // namespace kernel_dispatch
