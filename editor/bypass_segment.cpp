#include "editor/bypass_segment.h"

#include "editor/image_pipeline.h"

BypassToggleBtn::BypassToggleBtn()
    : coverImage (editor_images::loadHalved ("BypassCover1_png")),
      normalImage (editor_images::loadHalved ("bypass1_png")),
      downImage (editor_images::loadHalved ("bypass_down1_png"))
{
}

void BypassToggleBtn::paintButton (juce::Graphics& g, bool, bool)
{
    const float s = scale;
    const bool down = getState() == juce::Button::buttonDown;
    const bool on = getToggleState();

    const juce::Image* centred = nullptr;

    if (down && ! on)
        centred = &downImage;
    else if (on && ! down)
        centred = &coverImage;
    else if (! on && ! down)
        centred = &normalImage;

    if (on)
    {
        // Keep the pill where it was while the button covers the window; (576, 45) is the
        // centre of the small bounds.
        editor_images::drawCentredAt (g, normalImage, 576.0f, 45.0f, s);
    }

    if (centred != nullptr)
        editor_images::drawCentred (g, *centred, getWidth(), getHeight(), s);
}

BypassSegment::BypassSegment()
{
    addAndMakeVisible (bypassButton);
}

void BypassSegment::paint (juce::Graphics&)
{
    bypassButton.setBounds (0, 0, getWidth(), getHeight());
}
