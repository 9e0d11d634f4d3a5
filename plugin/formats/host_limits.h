#pragma once

#include <cstdint>

// What every format entry bounds before the framework sees it.
namespace host_limits
{
// The longest block the framework is set up for at once: the engine's largest (checked
// against DepthEngine::largestBlock in plugin/processor.cpp, so that a format entry
// need not include the engine).
inline constexpr int largestBlock = 16384;

// The maximum block length the framework is told of, for the one a host announced:
// the framework sizes its buffers for it, and a host may announce 0, -1 or 2^31.
constexpr int boundedBlockLength (int64_t announced) noexcept
{
    return announced >= 1 && announced <= largestBlock ? (int) announced : largestBlock;
}
} // namespace host_limits
