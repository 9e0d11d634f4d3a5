#pragma once

#include "editor/covering_toggle.h"

// The Bypass pill. While on, the same button covers the whole window with a dimming
// overlay, so that any click switches bypass off again.
class BypassToggleBtn : public CoveringToggleButton
{
public:
    BypassToggleBtn();

    juce::Image coverImage;
    juce::Image normalImage;
    juce::Image downImage;

protected:
    const juce::Image& imageInPlace() const override { return normalImage; }
    const juce::Image* centredImage (bool down, bool on) const override;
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
