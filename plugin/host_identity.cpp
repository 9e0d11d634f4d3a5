/*
 * Works out what a Pro Tools host lists for a processor: the main-bus format pairs it accepts, its
 * parameters with a bypass switch, and its state as a typed chunk. Positions in one fixed format
 * list feed the type identifiers, and configurations puts each pair through layoutFor and then the
 * processor's own layout test. hostParameters needs a switch such as makeMasterBypass gives, but
 * lists it only if the processor has no bypass parameter. Saving and restoring meet in the chunk
 * type, which must match before any bytes are handed over.
 */
#include "plugin/host_identity.h"

namespace host_identity
{
const std::vector<juce::AudioChannelSet>& stemFormats()
{
    using Set = juce::AudioChannelSet;

    // The order is part of the type identifiers: a format inserted in the middle would shift the
    // index of those after it and change the identifiers built from them.
    static const std::vector<Set> formats { Set::disabled(),
                                            Set::mono(),
                                            Set::stereo(),
                                            Set::createLCR(),
                                            Set::createLCRS(),
                                            Set::quadraphonic(),
                                            Set::create5point0(),
                                            Set::create5point1(),
                                            Set::create6point0(),
                                            Set::create6point1(),
                                            Set::create7point0(),
                                            Set::create7point1(),
                                            Set::create7point0SDDS(),
                                            Set::create7point1SDDS(),
                                            Set::create7point0point2(),
                                            Set::create7point1point2(),
                                            Set::ambisonic (1),
                                            Set::ambisonic (2),
                                            Set::ambisonic (3) };
    return formats;
}

// Finds the set by equality. The disabled set is in the list and gives 0, so only -1 means that
// nothing matched.
int stemFormatIndex (const juce::AudioChannelSet& set)
{
    const auto& formats = stemFormats();
    const auto found = std::find (formats.begin(), formats.end(), set);
    return found == formats.end() ? -1 : (int) std::distance (formats.begin(), found);
}

juce::AudioProcessor::BusesLayout layoutFor (const juce::AudioProcessor& processor, const Configuration& configuration)
{
    // Starting from the current layout keeps the bus count and any further buses as they are. A
    // side without buses is skipped, because there is no first element to replace.
    auto layout = processor.getBusesLayout();

    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = configuration.input;

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = configuration.output;

    return layout;
}

std::vector<Configuration> configurations (const juce::AudioProcessor& processor)
{
    std::vector<Configuration> result;
    const auto& formats = stemFormats();

    // Index 0 is "no format"; an effect with audio on both sides never offers it.
    for (int in = 1; in < (int) formats.size(); ++in)
    {
        for (int out = 1; out < (int) formats.size(); ++out)
        {
            // Stereo (2) to first-order ambisonic (16) adds 2 * 256 + 16 = 528, or 0x210, to each
            // base, so the real-time type is 0x6A636371. Output indices end at 18, well below 256,
            // so no two pairs share an offset.
            Configuration candidate { formats[(size_t) in], formats[(size_t) out],
                                      typeIdentifier (realtimeTypeBase, in, out),
                                      typeIdentifier (offlineTypeBase, in, out) };

            // The processor's layout test decides; checkBusesLayoutSupported also refuses
            // a layout whose bus count differs from the processor's.
            if (processor.checkBusesLayoutSupported (layoutFor (processor, candidate)))
                result.push_back (candidate);
        }
    }

    return result;
}

std::unique_ptr<juce::AudioParameterBool> makeMasterBypass()
{
    // The 1 is JUCE's version hint for the parameter, and false leaves the bypass off by default.
    // The caller owns the result.
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { masterBypassIdentifier, 1 },
                                                       masterBypassName, false);
}

namespace
{
juce::String identifierOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->getParameterID();

    // A parameter without an ID of its own is known by its index, so its identifier changes if the
    // parameters are reordered.
    return juce::String (parameter.getParameterIndex());
}

// JUCE 7 reports every float parameter as continuous whatever its interval, which would
// hide Depth's 0.1 steps from the host; the count of values the range can take is what
// the host is meant to see.
int stepsOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
    {
        const auto& range = ranged->getNormalisableRange();

        // Both ends count: a range from 0 to 10 at 0.1 has 100 intervals and so 101 values, with
        // rounding to absorb float error. An interval of 0 means no fixed step and would divide by
        // zero, so the parameter's own count is used instead.
        if (range.interval > 0.0f)
            return juce::roundToInt ((range.end - range.start) / range.interval) + 1;
    }

    return parameter.getNumSteps();
}

HostParameter describe (const juce::AudioProcessorParameter& parameter, const juce::String& identifier)
{
    HostParameter p;
    p.identifier = identifier;
    p.name = parameter.getName (maxNameLength);
    p.shortName = parameter.getName (shortNameLength);
    p.defaultValue = parameter.getDefaultValue();
    // Older control surfaces cannot cope with more steps than this.
    p.numSteps = juce::jmin (stepsOf (parameter), maxSteps);
    // This is the parameter's own answer and not drawn from the step count, so a float with a
    // finite count can still be listed as not discrete.
    p.discrete = parameter.isDiscrete();
    p.automatable = parameter.isAutomatable();
    return p;
}
} // namespace

std::vector<HostParameter> hostParameters (juce::AudioProcessor& processor,
                                           const juce::AudioProcessorParameter& hostBypass)
{
    std::vector<HostParameter> result;
    const auto* ownBypass = processor.getBypassParameter();
    const auto& parameters = processor.getParameters();

    for (const auto* parameter : parameters)
    {
        // The processor's own bypass keeps its place in the list but takes the master bypass
        // identifier, so the host finds the switch under the same identifier whichever parameter
        // provides it.
        const bool isOwnBypass = ownBypass != nullptr && parameter == ownBypass;
        result.push_back (describe (*parameter, isOwnBypass ? juce::String (masterBypassIdentifier) : identifierOf (*parameter)));
    }

    // Exactly one bypass switch is listed: the host's if the processor names none, the processor's
    // own appended if it is not among the parameters, and nothing more if the loop has already
    // added it.
    if (ownBypass == nullptr)
        result.push_back (describe (hostBypass, masterBypassIdentifier));
    else if (! parameters.contains (const_cast<juce::AudioProcessorParameter*> (ownBypass)))
        result.push_back (describe (*ownBypass, masterBypassIdentifier));

    return result;
}

SettingsChunk saveSettings (juce::AudioProcessor& processor)
{
    SettingsChunk chunk;
    chunk.type = settingsChunkType;
    processor.getStateInformation (chunk.data);
    return chunk;
}

bool restoreSettings (juce::AudioProcessor& processor, const SettingsChunk& chunk)
{
    if (chunk.type != settingsChunkType)
        return false;

    // setStateInformation reports no result, so true means only that the bytes were delivered, not
    // that the processor accepted them.
    processor.setStateInformation (chunk.data.getData(), (int) chunk.data.getSize());
    return true;
}
} // namespace host_identity
