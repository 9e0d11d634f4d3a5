#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a scope is alive, through
// the replaced global operator new of the test binary.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

private:
    std::size_t startCount;
};
