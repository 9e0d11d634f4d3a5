#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The maker's wordmark; toggled on, it covers the window and shows the information panel.
class InfoToggleBtn : public juce::ToggleButton
{
public:
    InfoToggleBtn();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    float scale = 1.0f;
    juce::Image panelImage;
    juce::Image logoImage;
    juce::Image logoHoverImage;
};

class InformationSegment : public juce::Component
{
public:
    InformationSegment();

    void paint (juce::Graphics& g) override;

    static juce::URL userManualUrl();
    static void openUserManual();

    juce::ImageButton manualLink;
    juce::ImageButton panelBlocker;
    InfoToggleBtn infoButton;
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InformationSegment)
};
