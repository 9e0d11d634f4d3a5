#include "allocation_counter.h"

#include <cerrno>
#include <cstddef>

// GCC names the sanitizers in macros, Clang 14 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRUMMEL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BRUMMEL_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(_WIN32) && ! defined(BRUMMEL_SANITIZER_ALLOCATOR)
#include <cstdint>
#include <windows.h>

namespace
{
// MinGW's thread_local storage is allocated through malloc on a thread's first use of
// it, under a lock that malloc would take again. The system's own thread slots allocate
// nothing; before they exist (static initialisation) nothing is counted.
class ThreadCount
{
public:
    operator std::size_t() const noexcept
    {
        return slot == TLS_OUT_OF_INDEXES ? 0 : (std::size_t) reinterpret_cast<std::uintptr_t> (TlsGetValue (slot));
    }
    ThreadCount& operator++() noexcept { return set (*this + 1); }
    ThreadCount& operator--() noexcept { return set (*this - 1); }

    DWORD slot = TLS_OUT_OF_INDEXES;

private:
    ThreadCount& set (std::size_t value) noexcept
    {
        if (slot != TLS_OUT_OF_INDEXES)
            TlsSetValue (slot, reinterpret_cast<void*> ((std::uintptr_t) value));
        return *this;
    }
};

ThreadCount allocations, activeCounters;
const bool slotsAllocated = (allocations.slot = TlsAlloc(), activeCounters.slot = TlsAlloc(), true);
#else
namespace
{
thread_local std::size_t allocations = 0;
thread_local int activeCounters = 0;
#endif

inline void noteAllocation() noexcept
{
    if (activeCounters > 0)
        ++allocations;
}
} // namespace

#if defined(BRUMMEL_SANITIZER_ALLOCATOR)
// The sanitizer's runtime replaces malloc itself, and a second replacement here would
// hand it blocks it never allocated. It reports every allocation to a hook instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
void onMalloc (const volatile void*, std::size_t) { noteAllocation(); }
void onFree (const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace
#elif defined(_WIN32)
// The C runtime is a DLL on Windows, with no second name for its allocator: the test
// binary's own malloc family counts and hands each call on to the runtime's, looked up
// by name. Blocks the runtime allocates inside itself go back to it through free.
#include <windows.h>

namespace
{
// Looked up on each call: a function-local static's guard takes a lock whose first use
// allocates, through this malloc.
template <typename Function>
Function runtimeFunction (const char* name)
{
    return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (GetModuleHandleA ("msvcrt.dll"), name)));
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    const auto runtimeMalloc = runtimeFunction<void* (*) (std::size_t)> ("malloc");
    noteAllocation();
    return runtimeMalloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    const auto runtimeCalloc = runtimeFunction<void* (*) (std::size_t, std::size_t)> ("calloc");
    noteAllocation();
    return runtimeCalloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    const auto runtimeRealloc = runtimeFunction<void* (*) (void*, std::size_t)> ("realloc");
    noteAllocation();
    return runtimeRealloc (p, size);
}

void free (void* p)
{
    const auto runtimeFree = runtimeFunction<void (*) (void*)> ("free");
    runtimeFree (p);
}
}
#else
// The test binary interposes the C allocator itself, so that allocations through
// operator new, the matrix library's aligned allocator and the framework's heap blocks
// are all seen.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

// The replacements below, declared here: the C library's headers are not included.
void* malloc (std::size_t);
void* calloc (std::size_t, std::size_t);
void* realloc (void*, std::size_t);
void* memalign (std::size_t, std::size_t);
void* aligned_alloc (std::size_t, std::size_t);
int posix_memalign (void**, std::size_t, std::size_t);
void free (void*);
}

extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void free (void* p)
{
    __libc_free (p);
}
}
#endif

AllocationCounter::AllocationCounter() : startCount (allocations)
{
    ++activeCounters;
}
AllocationCounter::~AllocationCounter() { --activeCounters; }
std::size_t AllocationCounter::count() const { return allocations - startCount; }
