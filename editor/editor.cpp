#include "editor/editor.h"

#include "plugin/processor.h"

VelariAudioProcessorEditor::VelariAudioProcessorEditor (VelariAudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (p), audioProcessor (p), valueTreeState (state)
{
    setResizable (false, false);
    setSize (editorWidth, editorHeight);
}

VelariAudioProcessorEditor::~VelariAudioProcessorEditor() = default;

void VelariAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2b30));
}
