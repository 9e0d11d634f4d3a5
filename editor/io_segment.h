/*
 * Declares the gain column and the parts that draw it. The column, the slider look-and-feel and
 * the link switch each keep a scale of their own, and the column does not pass its own on, so a
 * change of size has to set all three.
 */
#pragma once

#include "editor/accessible_controls.h"
#include "editor/volume_meter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VelariAudioProcessor;

// Draws the gain slider's thumb with its value; there is no track.
class IOSliderLaF : public juce::LookAndFeel_V4
{
public:
    IOSliderLaF();

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    juce::Image thumbImage;
    float scale = 1.0f;
};

class LinkToggleBtn : public juce::ToggleButton
{
public:
    LinkToggleBtn();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Both images must be held for the current scale, because their drawn size follows from their
    // pixel size.
    juce::Image onImage;
    juce::Image offImage;
    float scale = 1.0f;
};

// The left column: input and output gain, the link switch between them and four level bars.
class IOSegment : public juce::Component
{
public:
    explicit IOSegment (VelariAudioProcessor* processor);
    ~IOSegment() override;

    void paint (juce::Graphics& g) override;

    // Declared before the sliders that use it, so it is destroyed after them.
    IOSliderLaF sliderLookAndFeel;
    ParameterSlider inputSlider;
    ParameterSlider outputSlider;
    juce::Image meterBarImage;
    LinkToggleBtn linkButton;
    // Not owned; the meter receives the same pointer.
    VelariAudioProcessor* processor = nullptr;
    VolumeMeter volumeMeter;
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOSegment)
};
