#pragma once

#include "plugin/processor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>

// What must hold after any restore, whatever the block held.
namespace state_checks
{
inline bool isSwitch (const juce::AudioProcessorParameter* parameter)
{
    return parameter->isBoolean();
}

// Every parameter is finite and in range, every switch exactly on or off, and the block
// written now holds the seven parameters with exactly their values and nothing else.
// Returns that block.
inline juce::MemoryBlock expectConsistent (VelariAudioProcessor& p, const std::string& context)
{
    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << context << ": " << parameter->getName (64) << " = " << v;
        if (isSwitch (parameter))
        {
            EXPECT_TRUE (v == 0.0f || v == 1.0f) << context << ": " << parameter->getName (64) << " = " << v;
        }
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    // Our own block: the framework's reader is safe on it.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    EXPECT_NE (xml, nullptr) << context;
    if (xml == nullptr)
        return saved;

    EXPECT_EQ (xml->getTagName(), "APVT") << context;
    EXPECT_EQ (xml->getNumAttributes(), 0) << context;
    EXPECT_EQ (xml->getNumChildElements(), (int) p.getParameters().size()) << context;

    for (auto* child : xml->getChildIterator())
    {
        auto* parameter = p.valueTreeState.getParameter (child->getStringAttribute ("id"));
        EXPECT_NE (parameter, nullptr) << context << ": " << child->toString (juce::XmlElement::TextFormat().singleLine());
        if (parameter == nullptr)
            continue;

        EXPECT_EQ (child->getTagName(), "PARAM") << context;
        EXPECT_EQ (child->getNumAttributes(), 2) << context;
        EXPECT_EQ (child->getNumChildElements(), 0) << context;
        EXPECT_EQ ((float) child->getDoubleAttribute ("value"), parameter->convertFrom0to1 (parameter->getValue()))
            << context << ": " << parameter->getParameterID() << " saved as " << child->getStringAttribute ("value");
    }

    return saved;
}

// A block that write() wrote comes back exactly: the same values, and the same bytes
// when written again.
inline void expectExactRoundTrip (const juce::MemoryBlock& saved, VelariAudioProcessor& target, const std::string& context)
{
    target.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    target.getStateInformation (again);
    EXPECT_TRUE (again == saved) << context << ":\n"
                                 << juce::String::fromUTF8 ((const char*) saved.getData() + 8, (int) saved.getSize() - 9)
                                 << "\n"
                                 << juce::String::fromUTF8 ((const char*) again.getData() + 8, (int) again.getSize() - 9);
}
} // namespace state_checks
