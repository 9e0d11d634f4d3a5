#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class VelariAudioProcessorEditor;

// The controls Tab and Shift+Tab reach, in reading order: those a click reaches. While
// the information panel is open, Bypass and the panel's link; while Bypass is on, Bypass.
std::vector<juce::Component*> keyboardFocusOrder (VelariAudioProcessorEditor& editor);

class EditorFocusTraverser : public juce::ComponentTraverser
{
public:
    explicit EditorFocusTraverser (VelariAudioProcessorEditor& e) : editor (e) {}

    juce::Component* getDefaultComponent (juce::Component* parent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

private:
    juce::Component* step (juce::Component* current, int direction);

    VelariAudioProcessorEditor& editor;
};

// Draws, over the editor, the focus ring and the tooltip: the ring and the focused
// control's tooltip only while the keyboard is in use (a mouse press ends that), the
// tooltip of the control under the pointer when the user has turned hover tooltips on.
// Nothing is drawn otherwise, so the window looks as it does without them.
class FocusIndicator : private juce::MouseListener, private juce::FocusChangeListener, private juce::Timer
{
public:
    explicit FocusIndicator (VelariAudioProcessorEditor& editor);
    ~FocusIndicator() override;

    void paintOver (juce::Graphics& g);

    void keyboardUsed();
    bool isKeyboardInUse() const noexcept { return keyboardInUse; }
    void setHoverTooltips (bool on);
    bool hoverTooltips() const noexcept { return hoverTooltipsOn; }

    // The control whose tooltip shows, or none; and the tooltip's text.
    juce::Component* tooltipControl() const;
    static juce::String tooltipText (juce::Component& control);
    // Where the ring is drawn around a control, in the editor's coordinates.
    juce::Rectangle<int> ringArea (juce::Component& control) const;
    juce::Rectangle<int> tooltipArea (juce::Component& control) const;

    // How long the pointer rests on a control before its tooltip shows.
    static constexpr int hoverDelayMs = 700;

private:
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void globalFocusChanged (juce::Component* focused) override;
    void timerCallback() override;

    juce::Component* focusedControl() const;
    void refresh();

    VelariAudioProcessorEditor& editor;
    bool keyboardInUse = false;
    bool hoverTooltipsOn = false;
    juce::Component::SafePointer<juce::Component> hovered;
    juce::Component::SafePointer<juce::Component> hoverShown;
    juce::Rectangle<int> drawnArea;
    juce::String drawnText;
};
