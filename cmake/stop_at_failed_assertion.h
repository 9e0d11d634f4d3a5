#pragma once

// The framework's settings header in a tree configured with BRUMMEL_ASSERTIONS (the
// sanitizer tree): every file that uses the framework reads it first. The framework's
// jassert, and with it the engine's BRUMMEL_PRECONDITION, are checked in any build type,
// and a failed one names its place and stops the program, so that the test which meets
// it fails there rather than logging a line nobody reads.
//
// One framework assertion is logged and not stopped at, as the plug-in meets it by
// design and the framework does what is wanted next: juce_LV2_Client.cpp:132, where the
// LV2 client asks that a parameter ID be a Turtle name as it stands and writes '_' for
// what is not ("Input Gain" is heard as plug:Input_Gain). The IDs are the saved state's
// identifiers in every format, which sessions and presets hold, so they stay as they
// are. The place is named by file and line, so that a framework of another version
// stops there again until someone looks.
#define JUCE_LOG_ASSERTIONS 1
#define JUCE_LOG_CURRENT_ASSERTION                                   \
    {                                                                \
        juce::logAssertion (__FILE__, __LINE__);                     \
        if (! brummel_assertion::isMetByDesign (__FILE__, __LINE__)) \
            __builtin_abort();                                       \
    }

#ifdef __cplusplus
namespace brummel_assertion
{
inline bool isMetByDesign (const char* file, int line) noexcept
{
    constexpr char lv2Client[] = "/juce_LV2_Client.cpp";
    const auto length = __builtin_strlen (file);
    const auto suffix = sizeof (lv2Client) - 1;
    return line == 132 && length >= suffix && __builtin_strcmp (file + length - suffix, lv2Client) == 0;
}
} // namespace brummel_assertion
#endif
