/*
 * Connects the editor's sliders, buttons and readouts to the framework's accessibility handlers,
 * and gives sliders their keyboard control. Texts are held as functions and called at each query,
 * so a screen reader hears the present value. Changes to a slider from the keyboard or a screen
 * reader meet in ParameterSlider::moveByUser, which wraps them in a gesture, while presses on a
 * button become clicks. The handlers keep references to their controls, so a control must outlive
 * its handler.
 */
#include "editor/accessible_controls.h"

namespace
{
// Both setters go through moveByUser, so a disabled slider, which reports itself read-only, also
// ignores them. The step of the range is fineStep, the same as that of an arrow key.
class SliderValue : public juce::AccessibilityValueInterface
{
public:
    explicit SliderValue (ParameterSlider& s) : slider (s) {}

    bool isReadOnly() const override { return ! slider.isEnabled(); }
    double getCurrentValue() const override { return slider.getValue(); }
    void setValue (double newValue) override { slider.moveByUser (newValue); }
    juce::String getCurrentValueAsString() const override { return slider.valueText(); }
    void setValueAsString (const juce::String& text) override { slider.moveByUser (slider.getValueFromText (text)); }

    AccessibleValueRange getRange() const override
    {
        return { { slider.getMinimum(), slider.getMaximum() }, slider.fineStep };
    }

private:
    ParameterSlider& slider;
};

// A value that can be read and not set: the setter is required by the interface and does nothing.
class TextValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit TextValue (ValueText v) : value (std::move (v)) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return value(); }
    void setValueAsString (const juce::String&) override {}

private:
    ValueText value;
};

// The actions and the value interface are arguments of the base constructor, which runs before
// this object's own members exist; the helpers that build them are therefore static and take the
// button itself.
class ButtonHandler : public juce::AccessibilityHandler
{
public:
    ButtonHandler (juce::Button& b, juce::AccessibilityRole buttonRole, ValueText value, std::function<void()> showMenu)
        : juce::AccessibilityHandler (b, buttonRole, actionsFor (b, std::move (showMenu)), interfacesFor (b, std::move (value))),
          button (b)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState();

        // The base state does not say whether the button can be checked, so this is added from the
        // button at each query.
        if (button.isToggleable())
        {
            state = state.withCheckable();
            if (button.getToggleState())
                state = state.withChecked();
        }
        return state;
    }

private:
    static juce::AccessibilityActions actionsFor (juce::Button& b, std::function<void()> showMenu)
    {
        // As a click: the button's own handlers and its attachment run.
        auto actions = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); });

        if (b.isToggleable())
            actions.addAction (juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); });
        if (showMenu)
            actions.addAction (juce::AccessibilityActionType::showMenu, std::move (showMenu));
        return actions;
    }

    // A given text wins; a toggle without one says On or Off, and a plain button without one gets
    // no value interface at all.
    static Interfaces interfacesFor (juce::Button& b, ValueText value)
    {
        if (! value && b.isToggleable())
            value = [&b] { return juce::String (b.getToggleState() ? "On" : "Off"); };

        if (value)
            return { std::make_unique<TextValue> (std::move (value)) };
        return {};
    }

    juce::Button& button;
};
} // namespace

namespace accessible_controls
{
std::unique_ptr<juce::AccessibilityHandler> buttonHandler (juce::Button& button, juce::AccessibilityRole role, ValueText value,
                                                           std::function<void()> showMenu)
{
    return std::make_unique<ButtonHandler> (button, role, std::move (value), std::move (showMenu));
}

std::unique_ptr<juce::AccessibilityHandler> readoutHandler (juce::Component& component, ValueText value)
{
    return std::make_unique<juce::AccessibilityHandler> (
        component, juce::AccessibilityRole::staticText, juce::AccessibilityActions {},
        juce::AccessibilityHandler::Interfaces { std::make_unique<TextValue> (std::move (value)) });
}
} // namespace accessible_controls

// The gesture begins when the scoped object is made and ends when it goes, with the change in
// between. Sending synchronously matters: the listeners run before the gesture ends.
void ParameterSlider::moveByUser (double newValue)
{
    if (! isEnabled())
        return;

    juce::Slider::ScopedDragNotification gesture (*this);
    setValue (newValue, juce::sendNotificationSync);
}

juce::String ParameterSlider::valueText() const
{
    // The cast is needed because the framework's getTextFromValue is not const.
    return textForValue ? textForValue (getValue()) : const_cast<ParameterSlider*> (this)->getTextFromValue (getValue());
}

// Returning false passes the key on to the parent components, which is why keys with a modifier
// are left alone. A handled key returns true even at the end of the range, where setValue holds
// the value at the limit. With the default steps, 2.0 goes to 2.1 by the up key and to 3.0 by Page
// Up.
bool ParameterSlider::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled() || key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int code = key.getKeyCode();
    const double value = getValue();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        moveByUser (value + fineStep);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        moveByUser (value - fineStep);
    else if (code == juce::KeyPress::pageUpKey)
        moveByUser (value + coarseStep);
    else if (code == juce::KeyPress::pageDownKey)
        moveByUser (value - coarseStep);
    else if (code == juce::KeyPress::homeKey)
        moveByUser (getMinimum());
    else if (code == juce::KeyPress::endKey)
        moveByUser (getMaximum());
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        moveByUser (getDoubleClickReturnValue());
    else
        return false;

    return true;
}

std::unique_ptr<juce::AccessibilityHandler> ParameterSlider::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
        juce::AccessibilityHandler::Interfaces { std::make_unique<SliderValue> (*this) });
}

// Role and value are copied into the handler when it is created, so they have to be set before
// that; a later change does not reach an existing handler.
std::unique_ptr<juce::AccessibilityHandler> AccessibleImageButton::createAccessibilityHandler()
{
    return accessible_controls::buttonHandler (*this, role, value);
}

ReadoutArea::ReadoutArea()
{
    // Clicks pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

std::unique_ptr<juce::AccessibilityHandler> ReadoutArea::createAccessibilityHandler()
{
    // The member is read at each query, so value may be set or replaced after the handler exists;
    // until then the text is empty.
    return accessible_controls::readoutHandler (*this, [this] { return value ? value() : juce::String(); });
}
