#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shared helpers for the embedded artwork, which is stored at four times its on-screen size.
namespace editor_images
{
// The panel colour: the window's fill, and the colour of every value mask.
inline const juce::Colour panelColour { 0xff3c3c43 };

// The stored images are four times their size at 100 %. They are held at half that, which
// has pixels enough up to 200 %, or whole above it, so that no size draws an image larger
// than its own pixels. Returns by how much the held images are smaller than the stored ones.
inline int heldReduction (float scale) { return scale > 2.0f ? 1 : 2; }

// Decodes an embedded PNG through the image cache and returns the copy held for the
// scale: at half its size up to 200 %, whole above. An image that is not embedded
// comes back empty, which draws nothing.
juce::Image loadFor (const char* resourceName, float scale);
inline juce::Image loadHalved (const char* resourceName) { return loadFor (resourceName, 1.0f); }

// Stretches the image into the rectangle.
void drawStretched (juce::Graphics& g, const juce::Image& image, int x, int y, int w, int h);

// The on-screen size of an image held for the scale: a quarter of its stored size (for a
// halved image, halved once more), then scaled.
inline int drawnSize (int heldSize, float scale) { return (int) ((float) (heldSize * heldReduction (scale) / 4) * scale); }

// Draws a held image at its on-screen size, centred in a w × h area.
void drawCentred (juce::Graphics& g, const juce::Image& image, int w, int h, float scale);

// Draws an image at its on-screen size, centred on (centreX, centreY) given at scale 1.
void drawCentredAt (juce::Graphics& g, const juce::Image& image, float centreX, float centreY, float scale);
} // namespace editor_images
