#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The command line in any language. Windows hands a program's narrow argv over in the
// system's code page, which holds no Cyrillic or CJK letters (they arrive as "?"): there
// the arguments are read as the UTF-16 line Windows keeps. Elsewhere argv is UTF-8.
namespace unicode_command_line
{
// The arguments after the program's name.
std::vector<juce::String> arguments (int argc, char** argv);

// For its lifetime, a Windows console shows what the program writes as UTF-8, so that
// messages naming a file show its name as it is; the console's own code page comes back
// afterwards. Nothing elsewhere, nor when the output goes to a file or a pipe.
class Utf8Console
{
public:
    Utf8Console();
    ~Utf8Console();

    Utf8Console (const Utf8Console&) = delete;
    Utf8Console& operator= (const Utf8Console&) = delete;

private:
    [[maybe_unused]] unsigned int previousCodePage = 0; // used on Windows only
};
} // namespace unicode_command_line
