#pragma once

#include "editor/accessible_controls.h"

// Draws the whole ring, then covers the part beyond the value in the panel colour.
class DepthSliderLaF : public juce::LookAndFeel_V4
{
public:
    DepthSliderLaF();

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

    float scale = 1.0f;
    juce::Image ringImage;
    juce::Image capImage;
};

// The value label: shows itself when the pointer enters it, so that moving from the knob
// onto the label keeps it visible.
class SliderLabel : public juce::Label
{
public:
    SliderLabel();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    // A readout of the knob's value; the knob is what the keyboard and a screen reader move.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

// The knob shows its value label only while the pointer is over it.
class DepthSlider : public ParameterSlider
{
public:
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void valueChanged() override;

    juce::Label* valueLabel = nullptr;
};

class DepthSegment : public juce::Component
{
public:
    static constexpr float startAngle = juce::MathConstants<float>::pi * 1.18f;
    static constexpr float endAngle = juce::MathConstants<float>::pi * 2.835f;

    DepthSegment();
    ~DepthSegment() override;

    void paint (juce::Graphics& g) override;

    float scale = 1.0f;
    DepthSliderLaF depthLookAndFeel;
    DepthSlider depthSlider;
    SliderLabel valueLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DepthSegment)
};
