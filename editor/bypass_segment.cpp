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
        const int w = editor_images::drawnSize (normalImage.getWidth(), s);
        const int h = editor_images::drawnSize (normalImage.getHeight(), s);
        editor_images::drawStretched (g, normalImage, (int) (576.0f * s - (float) (w / 2)), (int) (45.0f * s - (float) (h / 2)), w, h);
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
