// Speed of the saved-state reader on the blocks a host may hand it: the writer's own, and
// blocks up to the 1 MiB the reader reads at all, taken or refused. A restore runs on the
// host's main thread, so each must stay far below a frame of the user interface.

#include "plugin/processor.h"
#include "plugin/state.h"
#include "tests/state_blocks.h"

#include <benchmark/benchmark.h>
#include <string>

namespace
{
juce::MemoryBlock blockOf (const std::string& text)
{
    return state_blocks::blockWithBytes (text);
}

std::string largest (const std::string& head, const std::string& unit, const std::string& tail)
{
    auto text = head;
    while (text.size() + unit.size() + tail.size() <= (size_t) plugin_state::maximumTextLength)
        text += unit;
    return text + tail;
}

juce::MemoryBlock blockFor (int kind)
{
    const std::string param = "<PARAM id=\"Depth\" value=\"-4.2\"/>";

    switch (kind)
    {
        case 0:
        {
            VelariAudioProcessor p;
            juce::MemoryBlock block;
            p.getStateInformation (block);
            return block;
        }
        // Taken: a million bytes of unknown elements with attributes and references.
        case 1: return blockOf (largest ("<APVT>" + param, "<Extra a=\"&#233;&amp;\" b='x'/>", "</APVT>"));
        // Refused at the first element past the depth bound.
        case 2: return blockOf (largest ("<APVT>" + param, "<a>", ""));
        // Refused at the last byte, after reading all of it.
        case 3: return blockOf (largest ("<APVT>" + param, "<a/>", "</APV>"));
        // Refused before reading: a byte that is not UTF-8 at the end.
        default: return blockOf (largest ("<APVT>" + param, "<a/>", "</APVT>\xff"));
    }
}

void restore (benchmark::State& state)
{
    static VelariAudioProcessor processor;
    const auto block = blockFor ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (plugin_state::restore (processor.valueTreeState, block.getData(), (int) block.getSize()));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}
BENCHMARK (restore)->ArgName ("block")->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
} // namespace
