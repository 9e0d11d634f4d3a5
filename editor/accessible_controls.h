#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The pieces that let a screen reader and the keyboard reach the editor's controls. The
// framework's own handlers read a button's tooltip as its help and a slider's value in
// the parameter's longer text; these read the help text the editor gives each control
// and the value as the control shows it.

// A value in the words the control shows it, with its unit.
using ValueText = std::function<juce::String()>;

// A slider the keyboard and the accessibility value interface move as a user's gesture,
// so that the host hears its begin and end and the input/output link follows.
class ParameterSlider : public juce::Slider
{
public:
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Sets the value as a user's move.
    void moveByUser (double newValue);
    juce::String valueText() const;

    // How the control shows a value; the parameter's text when not given.
    std::function<juce::String (double)> textForValue;
    // The arrow keys' step and that of Page Up and Page Down.
    double fineStep = 0.1;
    double coarseStep = 1.0;
};

namespace accessible_controls
{
// A button's handler: press (a click), toggle for toggle buttons, and the value text:
// On or Off for a toggle unless another is given.
std::unique_ptr<juce::AccessibilityHandler> buttonHandler (juce::Button& button, juce::AccessibilityRole role,
                                                           ValueText value = {}, std::function<void()> showMenu = {});

// A read-only value with a title: a readout.
std::unique_ptr<juce::AccessibilityHandler> readoutHandler (juce::Component& component, ValueText value);
} // namespace accessible_controls

// An image button that is a link, a readout to clear or the like.
class AccessibleImageButton : public juce::ImageButton
{
public:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::AccessibilityRole role = juce::AccessibilityRole::button;
    ValueText value;
};

// A readout with no mouse behaviour of its own, drawn by its parent: a level bar.
class ReadoutArea : public juce::Component
{
public:
    ReadoutArea();

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    ValueText value;
};
