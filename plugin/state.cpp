#include "plugin/state.h"

namespace plugin_state
{
void write (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destination)
{
    // copyState writes every parameter's value of this moment into the tree under the
    // tree's lock, so the block never lags behind the last periodic update.
    const auto tree = state.copyState();

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

bool restore (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (state.state.getType().toString()))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    // A parameter the block does not mention keeps its current value. The framework
    // would append an empty child for it and so reset it to its default.
    for (auto* parameter : state.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = ranged->getParameterID();

            if (! tree.getChildWithProperty ("id", id).isValid())
                tree.appendChild (juce::ValueTree ("PARAM", { { "id", id },
                                                              { "value", ranged->convertFrom0to1 (ranged->getValue()) } }),
                                  nullptr);
        }
    }

    state.replaceState (tree);
    return true;
}
} // namespace plugin_state
