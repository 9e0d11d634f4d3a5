/*
 * Builds the processor's parameter list, with each parameter wrapped so that only finite values
 * reach it. The make functions create a plain framework parameter, finite() takes ownership of it
 * and hides it inside a FiniteParameter, and createParameterLayout() hands over the wrappers. The
 * processor and host therefore see the wrapper, while the value itself lives in the wrapped
 * parameter.
 */
#include "plugin/parameters.h"

#include <cmath>

namespace
{
// One of the framework's parameters that a host's NaN or infinity leaves as it was. The
// framework's own would store it: a switch would read it as on or off, and the saved
// state would hold "nan". Everything else is the framework parameter's, reached through
// its public interface.
class FiniteParameter final : public juce::RangedAudioParameter
{
public:
    // The base class is initialised before the member, so the ID, name and label are read while
    // shapeToUse still owns the parameter; only then is it moved into shape.
    explicit FiniteParameter (std::unique_ptr<juce::RangedAudioParameter> shapeToUse)
        : juce::RangedAudioParameter (juce::ParameterID { shapeToUse->getParameterID(), 1 }, shapeToUse->getName (1024),
                                      juce::AudioProcessorParameterWithIDAttributes().withLabel (shapeToUse->getLabel())),
          shape (std::move (shapeToUse))
    {
    }

    float getValue() const override { return inner().getValue(); }

    void setValue (float newValue) override
    {
        // A rejected value is dropped silently and the last finite one stays. Finite values pass
        // on without a range check here.
        if (std::isfinite (newValue))
            inner().setValue (newValue);
    }

    float getDefaultValue() const override { return inner().getDefaultValue(); }
    int getNumSteps() const override { return inner().getNumSteps(); }
    bool isDiscrete() const override { return inner().isDiscrete(); }
    bool isBoolean() const override { return inner().isBoolean(); }
    juce::String getText (float value, int maximumLength) const override { return inner().getText (value, maximumLength); }
    float getValueForText (const juce::String& text) const override { return inner().getValueForText (text); }
    juce::StringArray getAllValueStrings() const override { return inner().getAllValueStrings(); }
    // The inherited conversions between plain and 0..1 values use this range, so it must be the
    // wrapped parameter's own: for depth, -15 to 15, a plain 0 becomes 0.5.
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return shape->getNormalisableRange(); }

private:
    // Calls go through the base class, where these functions are public even if the concrete
    // parameter declares its overrides private.
    juce::AudioProcessorParameter& inner() const noexcept { return *shape; }

    std::unique_ptr<juce::RangedAudioParameter> shape;
};

std::unique_ptr<juce::RangedAudioParameter> finite (std::unique_ptr<juce::RangedAudioParameter> parameter)
{
    return std::make_unique<FiniteParameter> (std::move (parameter));
}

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
                              // A limit of zero or less means no limit; with a limit of 5, "-12.50
                              // dB" is cut to "-12.5".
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
    // The order matters: the LV2 control ports follow the parameter index, so in the stereo
    // plug-in inputGain is port 9 and bypass port 15. Inserting or reordering entries renumbers
    // the ports.
    layout.add (finite (makeGain (inputGain)),
                finite (makeGain (outputGain)),
                finite (makeFloat (depth, -15.0f, 15.0f, 0.1f, 0.0f)),
                finite (makeFloat (depthEq, 1.0f, 4.0f, 0.1f, 1.0f)),
                finite (makeSwitch (depthEqSwitch, true)),
                finite (makeSwitch (ioLinkSwitch, false)),
                finite (makeSwitch (bypass, false)));
    return layout;
}
