#include "editor/information_segment.h"

#include "editor/image_pipeline.h"

// The manual lives on the maker's site; builds for a mirror or a staging site set the host.
#ifndef BRUMMEL_MANUAL_HOST
#define BRUMMEL_MANUAL_HOST "tessary.com"
#endif

// (617, 458) is the centre of the small bounds.
InfoToggleBtn::InfoToggleBtn()
    : CoveringToggleButton ({ 617.0f, 458.0f }),
      panelImage (editor_images::loadHalved ("InfoBg_png")),
      logoImage (editor_images::loadHalved ("QX_logo_png")),
      logoHoverImage (editor_images::loadHalved ("QX_logo_down_png"))
{
}

const juce::Image* InfoToggleBtn::centredImage (bool down, bool on) const
{
    if (down && on)
        return nullptr;
    if (isMouseOver (false) && ! on)
        return &logoHoverImage;
    return on ? &panelImage : &logoImage;
}

InformationSegment::InformationSegment()
{
    addAndMakeVisible (infoButton);
    addAndMakeVisible (panelBlocker);
    addAndMakeVisible (manualLink);

    manualLink.onClick = [] { openUserManual(); };
}

juce::URL InformationSegment::userManualUrl()
{
    return juce::URL ("https://" BRUMMEL_MANUAL_HOST "/product/the-brummel/#user-manual");
}

void InformationSegment::openUserManual()
{
    // Nothing to tell the user if no browser starts.
    userManualUrl().launchInDefaultBrowser();
}

juce::String InformationSegment::versionText()
{
    return "Version " JucePlugin_VersionString;
}

void InformationSegment::paintOverChildren (juce::Graphics& g)
{
    if (! infoButton.getToggleState())
        return;

    // The panel leaves its bottom-left corner free for the version, so that the build's
    // own number is shown: left at 14 px, capitals centred 15 px above the bottom edge.
    const float s = scale;
    const float left = (float) getWidth() * 0.5f - 120.0f * s;
    const float baseline = (float) getHeight() * 0.5f + 78.1f * s;
    g.setColour (juce::Colour (150, 150, 162));
    g.setFont (juce::Font ("DejaVu Sans", 9.9f * s, juce::Font::plain).withExtraKerningFactor (0.03f));
    g.drawSingleLineText (versionText(), juce::roundToInt (left), juce::roundToInt (baseline));
}

void InformationSegment::paint (juce::Graphics&)
{
    const float s = scale;
    const int width = getWidth();
    const int height = getHeight();

    infoButton.setBounds (0, 0, width, height);

    if (infoButton.getToggleState())
    {
        // The blocker swallows clicks on the panel, so that only clicks outside close it.
        const int w = (int) (270.0f * s);
        const int h = (int) (180.0f * s);
        panelBlocker.setBounds (width / 2 - w / 2, height / 2 - h / 2, w, h);

        manualLink.setEnabled (true);
        manualLink.setBounds (panelBlocker.getX() + (int) (113.0f * s), (int) (268.0f * s), (int) (45.0f * s), (int) (12.0f * s));
    }
    else
    {
        manualLink.setEnabled (false);
    }
}
