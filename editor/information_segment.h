#pragma once

#include "editor/covering_toggle.h"

// The maker's wordmark; toggled on, it covers the window and shows the information panel.
class InfoToggleBtn : public CoveringToggleButton
{
public:
    InfoToggleBtn();

    juce::Image panelImage;
    juce::Image logoImage;
    juce::Image logoHoverImage;

protected:
    const juce::Image& imageInPlace() const override { return logoImage; }
    const juce::Image* centredImage (bool down, bool on) const override;
};

class InformationSegment : public juce::Component
{
public:
    InformationSegment();

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    // "Version" and the build's version, written on the open panel.
    static juce::String versionText();

    static juce::URL userManualUrl();
    static void openUserManual();

    AccessibleImageButton manualLink;
    juce::ImageButton panelBlocker;
    InfoToggleBtn infoButton;
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InformationSegment)
};
