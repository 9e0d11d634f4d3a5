#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Bypass pill. While on, the same button covers the whole window with a dimming
// overlay, so that any click switches bypass off again.
class BypassToggleBtn : public juce::ToggleButton
{
public:
    BypassToggleBtn();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    float scale = 1.0f;
    juce::Image coverImage;
    juce::Image normalImage;
    juce::Image downImage;
};

class BypassSegment : public juce::Component
{
public:
    BypassSegment();

    void paint (juce::Graphics& g) override;

    BypassToggleBtn bypassButton;
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassSegment)
};
