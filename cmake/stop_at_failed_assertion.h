#pragma once

// The framework's settings header in a tree configured with BRUMMEL_ASSERTIONS (the
// sanitizer tree): every file that uses the framework reads it first. The framework's
// jassert, and with it the engine's BRUMMEL_PRECONDITION, are checked in any build type,
// and a failed one names its place and stops the program, so that the test which meets
// it fails there rather than logging a line nobody reads.
#define JUCE_LOG_ASSERTIONS 1
#define JUCE_LOG_CURRENT_ASSERTION               \
    {                                            \
        juce::logAssertion (__FILE__, __LINE__); \
        __builtin_abort();                       \
    }
