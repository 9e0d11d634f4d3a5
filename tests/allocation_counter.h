#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a scope is alive: through the
// test binary's own malloc family, or, where AddressSanitizer or ThreadSanitizer owns
// the allocator, through the sanitizer's allocation hook.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

private:
    std::size_t startCount;
};
