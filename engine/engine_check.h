#pragma once

// Preconditions of the engine's parts that only a bug in their caller can break (the
// engine itself never breaks them). A broken one stops a debug build at the call; a
// release build carries on with the part's documented fallback. Tests install a handler
// to see that a check fires.
namespace engine_check
{
using Handler = void (*) (const char* condition);

// Installs handler (nullptr: none) and returns the previous one. Not while audio runs.
Handler setHandler (Handler handler) noexcept;

// Reports a broken precondition: to the handler if one is installed, and in a debug
// build by stopping at the call.
void failed (const char* condition) noexcept;
} // namespace engine_check

#define BRUMMEL_PRECONDITION(condition) ((condition) ? (void) 0 : engine_check::failed (#condition))
