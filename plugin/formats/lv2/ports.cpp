#include "plugin/formats/lv2/ports.h"

namespace lv2_entry
{
namespace
{
juce::RangedAudioParameter* ranged (juce::AudioProcessor& processor, size_t index)
{
    return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) index]);
}
} // namespace

ParameterPorts::ParameterPorts (juce::AudioProcessor& p)
    : processor (p), ports ((size_t) p.getParameters().size(), nullptr), seen (ports.size(), unknown), echoes (ports.size())
{
    for (auto& e : echoes)
        e = unknown;
}

void ParameterPorts::take() noexcept
{
    for (size_t i = 0; i < ports.size(); ++i)
    {
        if (ports[i] == nullptr || same (*ports[i], seen[i]))
            continue;

        const float value = seen[i] = *ports[i];

        // The editor's own change coming back from the host is nothing new.
        if (same (value, echoes[i].exchange (unknown)))
            continue;

        // Compared as the host writes it: a host that restores a state's port values
        // after the state leaves the restored values exactly as they are.
        auto* parameter = ranged (processor, i);
        if (parameter == nullptr || ! std::isfinite (value))
            continue;

        const auto plain = parameter->getNormalisableRange().getRange().clipValue (value);
        if (plain != parameter->convertFrom0to1 (parameter->getValue()))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
}

void ParameterPorts::restored() noexcept
{
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i] != nullptr)
            seen[i] = *ports[i];
}

float ParameterPorts::value (size_t index) const noexcept
{
    auto* parameter = ranged (processor, index);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : unknown;
}
} // namespace lv2_entry
