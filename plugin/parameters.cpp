#include "plugin/parameters.h"

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, float start, float end, float step, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                        juce::NormalisableRange<float> (start, end, step, 1.0f),
                                                        defaultValue);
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
    layout.add (makeFloat (inputGain, -20.0f, 20.0f, 0.01f, 0.0f),
                makeFloat (outputGain, -20.0f, 20.0f, 0.01f, 0.0f),
                makeFloat (depth, -15.0f, 15.0f, 0.1f, 0.0f),
                makeFloat (depthEq, 1.0f, 4.0f, 0.1f, 1.0f),
                makeSwitch (depthEqSwitch, true),
                makeSwitch (ioLinkSwitch, false),
                makeSwitch (bypass, false));
    return layout;
}
