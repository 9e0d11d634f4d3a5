#pragma once

#include "editor/accessible_controls.h"

#include <memory>
#include <vector>

class VelariAudioProcessorEditor;

// Size factor of the menu rows, shared by all editor instances.
extern float presetMenuScale;

class PresetImageBtn : public juce::ImageButton
{
public:
    PresetImageBtn();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::Image normalImage;
    juce::Image downImage;
    float scale = 1.0f;
};

// One row of the preset menu; kind 1 and 3 are the spacers at the top and bottom, 2 a
// row to choose, 4 the divider above the window sizes and 5 the row that opens them.
class PresetCustomComponent : public juce::PopupMenu::CustomComponent
{
public:
    PresetCustomComponent (const juce::String& text, int kind, bool ticked = false);

    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    static int heightOf (int kind);

    juce::String text;
    int kind = 2;
    bool ticked = false; // the current window size
};

class PresetPopupMenuLaF : public juce::LookAndFeel_V4
{
public:
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    int getPopupMenuBorderSize() override;
    void preparePopupMenuWindow (juce::Component& menuWindow) override;

    float scale = 1.0f;
};

// The Presets pill: a menu of the factory presets, applied by the editor, and below them
// the window's size.
class PresetSegment : public juce::Component
{
public:
    // The menu ids of the window sizes: this plus the size in per cent.
    static constexpr int windowSizeIdBase = 2000;
    // The row that turns tooltips on mouse hover on and off.
    static constexpr int tooltipsId = 993;

    explicit PresetSegment (VelariAudioProcessorEditor& editor);
    ~PresetSegment() override;

    void paint (juce::Graphics& g) override;

    void showPresetMenu();

    // What happens once the menu has closed: result is the chosen id, 0 when dismissed.
    void menuClosed (int result);

    int selectedPresetId = 0;
    PresetImageBtn presetButton;
    PresetPopupMenuLaF menuLookAndFeel;
    VelariAudioProcessorEditor* editor = nullptr;
    bool presetPending = false;
    float scale = 1.0f;

    // The menu opens asynchronously, so its anchor and rows must outlive this call.
    std::unique_ptr<juce::Component> menuAnchor;
    std::vector<std::unique_ptr<PresetCustomComponent>> menuRows;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSegment)
};
