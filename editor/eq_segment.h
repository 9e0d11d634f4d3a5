#pragma once

#include "editor/accessible_controls.h"

// Draws the arc band whole and covers the part above the value in the panel colour.
class EqSliderLaF : public juce::LookAndFeel_V4
{
public:
    // Just beyond the start angle: the mask angle that empties the band while the EQ is off.
    static constexpr float emptyAngle = 2.079734f;

    EqSliderLaF();

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

    bool eqOn = true;
    float scale = 1.0f;
    juce::Image arcImage;
};

class EQToggleBtn : public juce::ToggleButton
{
public:
    EQToggleBtn();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    float scale = 1.0f;
    juce::Image onImage;
    juce::Image offImage;
};

// The right column: the Depth EQ arc and its on/off switch. While the switch is off the
// arc is drawn empty, ignores the mouse, and a click on it switches the EQ back on.
class EqSegment : public juce::Component
{
public:
    static constexpr float startAngle = 2.0483184f;
    static constexpr float endAngle = 1.0681415f;

    EqSegment();
    ~EqSegment() override;

    void paint (juce::Graphics& g) override;

    float scale = 1.0f;
    EqSliderLaF eqLookAndFeel;
    ParameterSlider eqSlider;
    juce::ImageButton enableCover;
    EQToggleBtn eqButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqSegment)
};
