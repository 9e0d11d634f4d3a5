#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shared helpers for the embedded artwork, which is stored at four times its on-screen size.
namespace editor_images
{
// The panel colour: the window's fill, and the colour of every value mask.
inline const juce::Colour panelColour { 0xff3c3c43 };

// Decodes an embedded PNG through the image cache and returns a copy at half its size.
// An image that is not embedded comes back empty, which draws nothing.
juce::Image loadHalved (const char* resourceName);

// Stretches the image into the rectangle.
void drawStretched (juce::Graphics& g, const juce::Image& image, int x, int y, int w, int h);

// The on-screen size of a held, already halved image: halved once more, then scaled.
inline int drawnSize (int heldSize, float scale) { return (int) ((float) (heldSize / 2) * scale); }

// Draws a held image at its on-screen size, centred in a w × h area.
void drawCentred (juce::Graphics& g, const juce::Image& image, int w, int h, float scale);

// Draws an image at its on-screen size, centred on (centreX, centreY) given at scale 1.
void drawCentredAt (juce::Graphics& g, const juce::Image& image, float centreX, float centreY, float scale);
} // namespace editor_images
