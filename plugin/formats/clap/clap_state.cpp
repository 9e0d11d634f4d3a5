/*
 * Moves the processor's state block through a CLAP host's streams. Saving writes the block until
 * nothing of it is left; loading gathers the whole stream, has the state reader check it, and only
 * then hands it to the processor.
 */
#include "plugin/formats/clap/clap_state.h"

#include "plugin/state.h"

namespace
{
// The header, the longest text the reader takes and its terminating zero.
constexpr int64_t largestState = 8 + plugin_state::maximumTextLength + 1;
} // namespace

bool clap_state::save (juce::AudioProcessor& processor, const clap_ostream_t& stream)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const char*> (block.getData());
    uint64_t written = 0;

    // A host's stream may take the bytes in pieces.
    while (written < block.getSize())
    {
        const auto n = stream.write (&stream, bytes + written, block.getSize() - written);
        // Zero counts as failure too: a stream that takes nothing would keep this loop running for
        // ever.
        if (n <= 0)
            return false;
        written += (uint64_t) n;
    }

    return true;
}

bool clap_state::load (juce::AudioProcessor& processor, const juce::AudioProcessorValueTreeState& state,
                       const clap_istream_t& stream)
{
    juce::MemoryBlock block;
    char piece[4096];

    for (;;)
    {
        const auto n = stream.read (&stream, piece, sizeof (piece));
        // A count above the buffer's size would make the append below read past the end of piece.
        if (n < 0 || n > (int64_t) sizeof (piece))
            return false;
        if (n == 0)
            break;
        // Checked before the append, so that an endless stream cannot grow the block past the
        // limit.
        if ((int64_t) block.getSize() + n > largestState)
            return false;
        block.append (piece, (size_t) n);
    }

    if (! plugin_state::isTaken (state, block.getData(), (int) block.getSize()))
        return false;

    processor.setStateInformation (block.getData(), (int) block.getSize());
    return true;
}
