/*
 * Chooses the picture for each state of the bypass switch and keeps the button as large as its
 * segment, so the button grows and shrinks with the bounds the editor gives the segment.
 */
#include "editor/bypass_segment.h"

#include "editor/image_pipeline.h"

// (576, 45) is the centre of the small bounds.
BypassToggleBtn::BypassToggleBtn()
    : CoveringToggleButton ({ 576.0f, 45.0f }),
      coverImage (editor_images::loadHalved ("BypassCover1_png")),
      normalImage (editor_images::loadHalved ("bypass1_png")),
      downImage (editor_images::loadHalved ("bypass_down1_png"))
{
}

const juce::Image* BypassToggleBtn::centredImage (bool down, bool on) const
{
    if (down && ! on)
        return &downImage;
    if (on && ! down)
        return &coverImage;
    if (! on && ! down)
        return &normalImage;
    // On and held down: nothing is centred, so the cover disappears while the mouse is down and
    // only the picture in place remains.
    return nullptr;
}

BypassSegment::BypassSegment()
{
    addAndMakeVisible (bypassButton);
}

void BypassSegment::paint (juce::Graphics&)
{
    bypassButton.setBounds (0, 0, getWidth(), getHeight());
}
