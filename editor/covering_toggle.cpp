/*
 * Paints a toggle in two layers, the small picture at its fixed centre while on and then the
 * derived class's centred picture, if it gives one.
 */
#include "editor/covering_toggle.h"

#include "editor/image_pipeline.h"

CoveringToggleButton::CoveringToggleButton (juce::Point<float> centre) : smallCentre (centre)
{
}

void CoveringToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool down = getState() == juce::Button::buttonDown;
    const bool on = getToggleState();

    if (on)
        editor_images::drawCentredAt (g, imageInPlace(), smallCentre.x, smallCentre.y, scale);

    // Drawn second, so it lies over the small picture where they overlap.
    if (const auto* image = centredImage (down, on))
        editor_images::drawCentred (g, *image, getWidth(), getHeight(), scale);
}

std::unique_ptr<juce::AccessibilityHandler> CoveringToggleButton::createAccessibilityHandler()
{
    return accessible_controls::buttonHandler (*this, juce::AccessibilityRole::toggleButton, accessibleValue);
}
