#include "plugin/parameters.h"

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, float start, float end, float step, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                        juce::NormalisableRange<float> (start, end, step, 1.0f),
                                                        defaultValue);
}

// The gains carry their unit in the text as well as in the label: some hosts show only
// the one, some only the other.
std::unique_ptr<juce::AudioParameterFloat> makeGain (const char* id)
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ("dB")
                          .withStringFromValueFunction ([] (float value, int maximumLength) {
                              const auto text = juce::String (value, 2) + " dB";
                              return maximumLength > 0 ? text.substring (0, maximumLength) : text;
                          });

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                        juce::NormalisableRange<float> (-20.0f, 20.0f, 0.01f, 1.0f), 0.0f,
                                                        attributes);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitch (const char* id, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, id, defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace parameter_ids;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeGain (inputGain),
                makeGain (outputGain),
                makeFloat (depth, -15.0f, 15.0f, 0.1f, 0.0f),
                makeFloat (depthEq, 1.0f, 4.0f, 0.1f, 1.0f),
                makeSwitch (depthEqSwitch, true),
                makeSwitch (ioLinkSwitch, false),
                makeSwitch (bypass, false));
    return layout;
}
