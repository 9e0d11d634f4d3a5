/*
 * Sends each broken precondition to one process-wide handler, held in an atomic so that checks on
 * any thread can read it.
 */
#include "engine/engine_check.h"

#include <atomic>
#include <juce_core/juce_core.h>

namespace engine_check
{
namespace
{
std::atomic<Handler> installed { nullptr };
}

Handler setHandler (Handler handler) noexcept
{
    return installed.exchange (handler);
}

void failed (const char* condition) noexcept
{
    if (auto* handler = installed.load (std::memory_order_relaxed))
        handler (condition);
    else
        jassertfalse;
}
} // namespace engine_check
