#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VelariAudioProcessor;

// The plug-in window: a fixed 720 × 480 panel.
class VelariAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int editorWidth = 720;
    static constexpr int editorHeight = 480;

    VelariAudioProcessorEditor (VelariAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~VelariAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    VelariAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelariAudioProcessorEditor)
};
