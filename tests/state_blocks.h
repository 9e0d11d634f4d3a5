#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// Saved-state blocks built by hand for the tests and the benchmark. The header is
// written out here, not taken from the writer, so that a changed format fails the tests.
namespace state_blocks
{
// "VC2!", the length, the text as given (any bytes) and a zero; storedLength puts
// another length in the header.
inline juce::MemoryBlock blockWithBytes (const std::string& text, std::optional<int> storedLength = {})
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt (storedLength.value_or ((int) text.size()));
        out.write (text.data(), text.size());
        out.writeByte (0);
    }
    return block;
}
} // namespace state_blocks
