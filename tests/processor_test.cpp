/*
 * Checks what a host sees of the plugin: its parameters, bus layouts, programs, latency, meters
 * and editor. Each test builds its own processor, so no parameter value passes from one to
 * another. Values are written in the host's normalised 0 to 1 form and read back in plain units
 * from the value tree state, which puts ranges, steps and text conversion under test together.
 */
#include "plugin/parameters.h"
#include "engine/depth_engine.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

namespace
{
// id must name an existing parameter, spaces and capitals included: getParameter returns null for
// an unknown one, and the result is dereferenced unchecked.
juce::RangedAudioParameter& parameter (VelariAudioProcessor& p, const char* id)
{
    return *p.valueTreeState.getParameter (id);
}
} // namespace

TEST (Processor, ParametersInOrderWithDefaultsAndTexts)
{
    VelariAudioProcessor p;
    const auto& params = p.getParameters();
    // Stops the test before the loop indexes seven entries of a shorter list.
    ASSERT_EQ (params.size(), 7);

    struct Expected
    {
        const char* id;
        float defaultValue;
        const char* text;
        const char* label;
    };
    const Expected expected[] = { { "Input Gain", 0.0f, "0.00 dB", "dB" }, { "Output Gain", 0.0f, "0.00 dB", "dB" }, { "Depth", 0.0f, "0.0", "" }, { "Depth EQ", 1.0f, "1.0", "" }, { "Depth EQ Switch", 1.0f, "On", "" }, { "IO Link Switch", 0.0f, "Off", "" }, { "Bypass", 0.0f, "Off", "" } };

    for (int i = 0; i < 7; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected[i].id);
        EXPECT_EQ (ranged->getName (100), expected[i].id);
        // getDefaultValue is normalised, so it is converted before comparing: Depth's 0 in a range
        // of -15 to 15 is stored as 0.5.
        EXPECT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected[i].defaultValue) << expected[i].id;
        EXPECT_EQ (ranged->getCurrentValueAsText(), expected[i].text) << expected[i].id;
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getLabel(), expected[i].label) << expected[i].id;
    }
}

TEST (Processor, GainsShowAndReadDecibels)
{
    VelariAudioProcessor p;

    for (const char* id : { "Input Gain", "Output Gain" })
    {
        auto& gain = parameter (p, id);
        EXPECT_EQ (gain.getText (gain.convertTo0to1 (-7.5f), 1024), "-7.50 dB") << id;
        EXPECT_EQ (gain.getText (gain.convertTo0to1 (20.0f), 1024), "20.00 dB") << id;
        // A limit of 4 characters leaves room for the number but not for the unit.
        EXPECT_EQ (gain.getText (gain.convertTo0to1 (3.25f), 4), "3.25") << id;

        // Typed with or without the unit.
        for (const char* text : { "3.5", "3.5 dB", "3.5dB" })
            EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValueForText (text)), 3.5f) << id << " " << text;
    }
}

TEST (Processor, NormalisedValuesMapOntoRanges)
{
    VelariAudioProcessor p;
    struct Case
    {
        const char* id;
        float normalised;
        float plain;
    };
    // The ranges are linear: 0.5 of -20 to 20 dB is 0 dB. Depth EQ starts at 1, so its knob alone
    // never reaches 0.
    const Case cases[] = { { "Input Gain", 1.0f, 20.0f }, { "Input Gain", 0.0f, -20.0f }, { "Output Gain", 0.5f, 0.0f }, { "Depth", 0.0f, -15.0f }, { "Depth", 1.0f, 15.0f }, { "Depth EQ", 0.0f, 1.0f }, { "Depth EQ", 1.0f, 4.0f } };

    for (const auto& c : cases)
    {
        parameter (p, c.id).setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue (c.id)->load(), c.plain) << c.id;
    }

    // Steps: 0.01 dB for the gains, 0.1 for the two depth controls.
    auto& depth = parameter (p, "Depth");
    // 7.54 lies 225.4 steps of 0.1 above -15 and snaps to 225 steps, which is 7.5. The check
    // allows for float error in that sum.
    depth.setValueNotifyingHost (depth.convertTo0to1 (7.54f));
    EXPECT_NEAR (p.valueTreeState.getRawParameterValue ("Depth")->load(), 7.5f, 1e-5f);
    EXPECT_EQ (depth.getCurrentValueAsText(), "7.5");

    auto& eqSwitch = parameter (p, "Depth EQ Switch");
    // Both loops mix upper and lower case, so the words must be matched without regard to case.
    for (const char* text : { "off", "No", "FALSE" })
        EXPECT_EQ (eqSwitch.getValueForText (text), 0.0f) << text;
    for (const char* text : { "on", "Yes", "true" })
        EXPECT_EQ (eqSwitch.getValueForText (text), 1.0f) << text;
}

TEST (Processor, AcceptsOnlyMonoAndStereoWithMatchingInput)
{
    VelariAudioProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = { { Set::stereo(), Set::stereo(), true },
                           { Set::mono(), Set::mono(), true },
                           { Set::mono(), Set::stereo(), false },
                           { Set::stereo(), Set::mono(), false },
                           { Set::create5point1(), Set::create5point1(), false },
                           { Set::disabled(), Set::stereo(), false },
                           { Set::stereo(), Set::disabled(), false } };

    for (const auto& c : cases)
    {
        // The layout is only asked about, never applied, so the cases do not affect each other.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, AnswersTheHostsQuestions)
{
    VelariAudioProcessor p;
    EXPECT_EQ (p.getName(), "The Brummel");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    // The parameter called "Bypass" exists, but it is not handed to the host as the plugin's
    // bypass control.
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Index 3 is outside the single program; both calls must leave the program and its name as
    // they were.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");

    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);

    for (double rate : { 44100.0, 96000.0, 384000.0 })
    {
        p.prepareToPlay (rate, 512);
        // The host reads the latency from the processor, so prepareToPlay has to pass on the
        // engine's figure anew at each rate.
        EXPECT_EQ (p.getLatencySamples(), p.getEngine().getLatencySamples());
        EXPECT_GT (p.getLatencySamples(), 0);
        EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    }
}

TEST (Processor, MetersStartWithTwoEntriesReadingSilence)
{
    // Until audio has been processed the meters show nothing, not full scale.
    VelariAudioProcessor p;
    // The size is asserted first because both entries are read next. Two entries exist before any
    // preparation; preparing with stereo in and out makes it four.
    ASSERT_EQ (p.getMeterLevels().size(), 2);
    EXPECT_EQ (p.getMeterLevels()[0], MeterLevels::silence);
    EXPECT_EQ (p.getMeterLevels()[1], MeterLevels::silence);

    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.getMeterLevels().size(), 4);
}

TEST (Processor, GainsAreNotCoupledWithoutAnEditor)
{
    VelariAudioProcessor p;
    // With the link on and no editor created, moving the input to 6 dB must leave the output at 0
    // dB: the processor does not couple the gains itself.
    parameter (p, "IO Link Switch").setValueNotifyingHost (1.0f);
    auto& input = parameter (p, "Input Gain");
    input.setValueNotifyingHost (input.convertTo0to1 (6.0f));
    EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue ("Output Gain")->load(), 0.0f);
}

TEST (Processor, EditorIsAFixedWindow)
{
    VelariAudioProcessor p;
    // createEditor hands ownership to the caller. The pointer is declared after p, so the editor
    // is destroyed first, as it must be, since it refers to its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 480);
    EXPECT_FALSE (editor->isResizable());
}
