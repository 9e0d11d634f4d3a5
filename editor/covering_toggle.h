#pragma once

#include "editor/accessible_controls.h"

// A toggle that, switched on, is given the whole window by the editor's layout, so that a
// click anywhere switches it off again. Meanwhile the small button's picture stays where
// it was, and the picture for the state is drawn centred in the button's bounds. Bypass
// and the information panel work this way.
class CoveringToggleButton : public juce::ToggleButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    float scale = 1.0f;
    // What a screen reader reads as its value; On or Off when not given.
    ValueText accessibleValue;

protected:
    // smallCentre: the centre of the small bounds, at scale 1.
    explicit CoveringToggleButton (juce::Point<float> smallCentre);

    // The picture kept in the small button's place while on.
    virtual const juce::Image& imageInPlace() const = 0;
    // The picture centred in the bounds, or none.
    virtual const juce::Image* centredImage (bool down, bool on) const = 0;

private:
    juce::Point<float> smallCentre;
};
