#pragma once

#include <cstdint>

// Division rounded down and up, for negative numerators too (the stream positions before
// its start); b > 0.
inline std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

inline std::int64_t ceilDiv (std::int64_t a, std::int64_t b) noexcept
{
    return -floorDiv (-a, b);
}
