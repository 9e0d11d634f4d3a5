/*
 * Decodes embedded artwork, holds it at the resolution a scale needs and draws it. The centring
 * functions work out the on-screen size from the held image, so they need a scale with the same
 * heldReduction as the one it was loaded for; otherwise it is drawn at half or double size.
 */
#include "editor/image_pipeline.h"

#include <BinaryData.h>

namespace editor_images
{
juce::Image loadFor (const char* resourceName, float scale)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);

    if (data == nullptr || size <= 0)
        return {};

    auto image = juce::ImageCache::getFromMemory (data, size);
    const int reduction = heldReduction (scale);
    return image.rescaled (image.getWidth() / reduction, image.getHeight() / reduction, juce::Graphics::highResamplingQuality);
}

void drawStretched (juce::Graphics& g, const juce::Image& image, int x, int y, int w, int h)
{
    if (image.isValid())
        g.drawImageWithin (image, x, y, w, h, juce::RectanglePlacement::fillDestination);
}

void drawCentred (juce::Graphics& g, const juce::Image& image, int w, int h, float scale)
{
    // A stored width of 256 is held as 128; at scale 1.5 this gives 128 × 2 / 4 = 64, then 96.
    const int iw = drawnSize (image.getWidth(), scale);
    const int ih = drawnSize (image.getHeight(), scale);
    drawStretched (g, image, w / 2 - iw / 2, h / 2 - ih / 2, iw, ih);
}
void drawCentredAt (juce::Graphics& g, const juce::Image& image, float centreX, float centreY, float scale)
{
    const int w = drawnSize (image.getWidth(), scale);
    const int h = drawnSize (image.getHeight(), scale);
    drawStretched (g, image, (int) (centreX * scale - (float) (w / 2)), (int) (centreY * scale - (float) (h / 2)), w, h);
}
} // namespace editor_images
