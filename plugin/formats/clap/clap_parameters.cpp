#include "plugin/formats/clap/clap_parameters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
double plainValue (const juce::RangedAudioParameter& parameter) noexcept
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

// A float parameter reads its text as a number, and the framework takes what does not
// read as one for 0: such text is refused here instead. A switch also takes its words.
bool readsAsValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    if (parameter.isBoolean())
        for (const auto* word : { "on", "off", "yes", "no", "true", "false" })
            if (trimmed.equalsIgnoreCase (word))
                return true;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double number = std::strtod (utf8.c_str(), &end);
    return end != utf8.c_str() && std::isfinite (number);
}
} // namespace

ClapParameters::ClapParameters (juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    jassert (parameters.size() == (int) count);

    for (uint32_t i = 0; i < count; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        entries[i] = { idFor (parameter->getParameterID()), parameter };
    }
}

clap_id ClapParameters::idFor (const juce::String& identifier) noexcept
{
    // The framework's VST3 parameter ID: the identifier's hash without its sign bit.
    return (clap_id) identifier.hashCode() & 0x7fffffffu;
}

juce::RangedAudioParameter* ClapParameters::find (clap_id id, void* cookie) const noexcept
{
    // The cookie is the host's shortcut to what getInfo gave; without one, or with one
    // that is not ours, the ID decides.
    if (cookie != nullptr)
        for (const auto& entry : entries)
            if (entry.parameter == cookie && entry.id == id)
                return entry.parameter;

    for (const auto& entry : entries)
        if (entry.id == id)
            return entry.parameter;

    return nullptr;
}

bool ClapParameters::getInfo (uint32_t index, clap_param_info_t& info) const noexcept
{
    if (index >= count)
        return false;

    const auto& [id, parameter] = entries[index];
    const auto& range = parameter->getNormalisableRange();

    info = {};
    info.id = id;
    // The plug-in's own "Bypass" is an ordinary switch: the host's bypass stays its own.
    info.flags = (clap_param_info_flags) CLAP_PARAM_IS_AUTOMATABLE | (parameter->isBoolean() ? (clap_param_info_flags) CLAP_PARAM_IS_STEPPED : 0u);
    info.cookie = parameter;
    parameter->getName (CLAP_NAME_SIZE - 1).copyToUTF8 (info.name, sizeof (info.name));
    info.min_value = range.start;
    info.max_value = range.end;
    info.default_value = parameter->convertFrom0to1 (parameter->getDefaultValue());
    return true;
}

bool ClapParameters::getValue (clap_id id, double& value) const noexcept
{
    const auto* parameter = find (id);
    if (parameter == nullptr)
        return false;

    value = plainValue (*parameter);
    return true;
}

bool ClapParameters::valueToText (clap_id id, double value, char* text, uint32_t capacity) const
{
    const auto* parameter = find (id);
    if (parameter == nullptr || text == nullptr || capacity == 0 || ! std::isfinite (value))
        return false;

    const auto shown = parameter->getText (parameter->convertTo0to1 ((float) value), 0);
    shown.copyToUTF8 (text, capacity);
    return true;
}

bool ClapParameters::textToValue (clap_id id, const char* text, double& value) const
{
    const auto* parameter = find (id);
    if (parameter == nullptr || text == nullptr)
        return false;

    const auto typed = juce::String::fromUTF8 (text);
    if (! readsAsValue (*parameter, typed))
        return false;

    value = parameter->convertFrom0to1 (parameter->getValueForText (typed));
    return true;
}

void ClapParameters::apply (const clap_event_header_t& event) const noexcept
{
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE
        || event.size < sizeof (clap_event_param_value_t))
        return;

    const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
    auto* parameter = find (change.param_id, change.cookie);
    if (parameter == nullptr || ! std::isfinite (change.value))
        return;

    // As the renderer and the other formats set a parameter: the value handles the
    // engine reads follow through the parameter's listeners.
    const auto& range = parameter->getNormalisableRange();
    const auto plain = juce::jlimit (range.start, range.end, (float) change.value);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void ClapParameters::applyAll (const clap_input_events_t& events) const noexcept
{
    const auto size = events.size (&events);
    for (uint32_t i = 0; i < size; ++i)
        if (const auto* event = events.get (&events, i))
            apply (*event);
}
