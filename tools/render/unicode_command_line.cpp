/*
 * Reads the arguments from the source that keeps every letter on each platform, and holds a
 * Windows console at UTF-8 between construction and destruction.
 */
#include "unicode_command_line.h"

#include <iostream>

#if JUCE_WINDOWS
#include <windows.h>
#include <shellapi.h>
#endif

namespace unicode_command_line
{
std::vector<juce::String> arguments (int argc, char** argv)
{
    std::vector<juce::String> result;
#if JUCE_WINDOWS
    juce::ignoreUnused (argc, argv);
    int count = 0;
    // On failure the result is simply empty. Index 0 is the program's name, and the array is freed
    // by the caller.
    if (auto** wide = ::CommandLineToArgvW (::GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            result.emplace_back (wide[i]);
        ::LocalFree (wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        result.push_back (juce::String::fromUTF8 (argv[i]));
#endif
    return result;
}

#if JUCE_WINDOWS
Utf8Console::Utf8Console()
{
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, so one stream left on screen is enough.
    const bool console = ::GetConsoleMode (::GetStdHandle (STD_OUTPUT_HANDLE), &mode)
                         || ::GetConsoleMode (::GetStdHandle (STD_ERROR_HANDLE), &mode);
    if (console)
    {
        previousCodePage = ::GetConsoleOutputCP();
        ::SetConsoleOutputCP (CP_UTF8);
    }
}

Utf8Console::~Utf8Console()
{
    // What is still buffered is written in UTF-8 too.
    std::cout.flush();
    std::cerr.flush();
    // Zero means the constructor changed nothing.
    if (previousCodePage != 0)
        ::SetConsoleOutputCP (previousCodePage);
}
#else
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;
#endif
} // namespace unicode_command_line
