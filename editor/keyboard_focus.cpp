#include "editor/keyboard_focus.h"

#include "editor/editor.h"

#include <algorithm>

namespace
{
// The gold of the product's name on the panel.
const juce::Colour ringColour { 0xffd9b25f };
const juce::Colour tooltipFill { 0xf0161619 };

juce::Rectangle<int> inEditor (const juce::Component& editor, juce::Component& c)
{
    return editor.getLocalArea (&c, c.getLocalBounds());
}
} // namespace

std::vector<juce::Component*> keyboardFocusOrder (VelariAudioProcessorEditor& e)
{
    auto& bypass = e.bypassSegment.bypassButton;
    auto& info = e.informationSegment;

    // What lies under the covers cannot be clicked, so it cannot be reached either.
    if (bypass.getToggleState())
        return { &bypass };
    if (info.infoButton.getToggleState())
        return { &bypass, &info.manualLink };

    auto& io = e.ioSegment;
    auto& meter = io.volumeMeter;
    std::vector<juce::Component*> order { &e.presetSegment.presetButton, &bypass };

    // A readout shows, and clears on a click, only while it holds a level.
    if (meter.overPeak[0] > 0.0f)
        order.push_back (&meter.inputPeakButton);
    if (meter.overPeak[1] > 0.0f)
        order.push_back (&meter.outputPeakButton);

    order.insert (order.end(), { &io.inputSlider, &io.linkButton, &io.outputSlider, &e.depthSegment.depthSlider });

    // Switched off, the EQ knob takes no input; its switch turns it on.
    if (e.eqSegment.eqSlider.isEnabled())
        order.push_back (&e.eqSegment.eqSlider);

    order.insert (order.end(), { &e.eqSegment.eqButton, &info.infoButton });
    return order;
}

juce::Component* EditorFocusTraverser::getDefaultComponent (juce::Component*)
{
    // A click on the background gives the keyboard to the editor itself, not to a control
    // the user did not click; Tab goes on from there.
    return &editor;
}

juce::Component* EditorFocusTraverser::step (juce::Component* current, int direction)
{
    const auto order = keyboardFocusOrder (editor);
    const auto found = std::find (order.begin(), order.end(), current);

    // From outside the order (the editor itself, a covered control) to its first or last.
    if (found == order.end())
        return direction > 0 ? order.front() : order.back();

    const auto count = (int) order.size();
    const auto index = (int) (found - order.begin());
    return order[(size_t) ((index + direction + count) % count)];
}

juce::Component* EditorFocusTraverser::getNextComponent (juce::Component* current)
{
    return step (current, 1);
}

juce::Component* EditorFocusTraverser::getPreviousComponent (juce::Component* current)
{
    return step (current, -1);
}

std::vector<juce::Component*> EditorFocusTraverser::getAllComponents (juce::Component*)
{
    return keyboardFocusOrder (editor);
}

FocusIndicator::FocusIndicator (VelariAudioProcessorEditor& e) : editor (e)
{
    editor.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusIndicator::~FocusIndicator()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeMouseListener (this);
}

void FocusIndicator::keyboardUsed()
{
    keyboardInUse = true;
    refresh();
}

void FocusIndicator::setHoverTooltips (bool on)
{
    hoverTooltipsOn = on;
    hoverShown = nullptr;
    refresh();
}

juce::Component* FocusIndicator::focusedControl() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto order = keyboardFocusOrder (editor);
    return std::find (order.begin(), order.end(), focused) != order.end() ? focused : nullptr;
}

juce::Component* FocusIndicator::tooltipControl() const
{
    if (keyboardInUse)
        if (auto* focused = focusedControl())
            return focused;

    return hoverTooltipsOn ? hoverShown.getComponent() : nullptr;
}

juce::String FocusIndicator::tooltipText (juce::Component& control)
{
    if (auto* handler = control.getAccessibilityHandler())
    {
        const auto title = handler->getTitle();
        if (auto* value = handler->getValueInterface())
            return title + ": " + value->getCurrentValueAsString();
        return title;
    }
    return control.getTitle();
}

juce::Rectangle<int> FocusIndicator::ringArea (juce::Component& control) const
{
    const float s = editor.scale;
    auto& bypass = editor.bypassSegment.bypassButton;

    // Switched on, Bypass covers the window; its pill stays in its place.
    auto area = (&control == &bypass && bypass.getToggleState())
                    ? juce::Rectangle<int> ((int) (533.0f * s), (int) (23.0f * s), (int) (86.0f * s), (int) (44.0f * s))
                    : inEditor (editor, control);

    return area.expanded ((int) (2.0f * s)).getIntersection (editor.getLocalBounds());
}

juce::Rectangle<int> FocusIndicator::tooltipArea (juce::Component& control) const
{
    const float s = editor.scale;
    const auto around = ringArea (control);
    const juce::Font font (13.0f * s);
    const int w = (int) (font.getStringWidthFloat (tooltipText (control)) + 16.0f * s);
    const int h = (int) (22.0f * s);
    const int gap = (int) (4.0f * s);

    // Below the control, or above it when there is no room; always inside the window.
    int y = around.getBottom() + gap;
    if (y + h > editor.getHeight())
        y = around.getY() - gap - h;
    if (y < 0)
        y = around.getCentreY() - h / 2;

    const int x = juce::jlimit (0, juce::jmax (0, editor.getWidth() - w), around.getCentreX() - w / 2);
    return { x, y, w, h };
}

void FocusIndicator::paintOver (juce::Graphics& g)
{
    const float s = editor.scale;

    if (keyboardInUse)
        if (auto* focused = focusedControl())
        {
            g.setColour (ringColour);
            g.drawRoundedRectangle (ringArea (*focused).toFloat().reduced (1.0f * s), 6.0f * s, 1.5f * s);
        }

    if (auto* control = tooltipControl())
    {
        const auto area = tooltipArea (*control).toFloat();
        g.setColour (tooltipFill);
        g.fillRoundedRectangle (area, 4.0f * s);
        g.setColour (ringColour.withAlpha (0.7f));
        g.drawRoundedRectangle (area.reduced (0.5f * s), 4.0f * s, 1.0f * s);
        g.setColour (juce::Colours::white);
        g.setFont (13.0f * s);
        g.drawText (tooltipText (*control), area, juce::Justification::centred, false);
    }
}

void FocusIndicator::refresh()
{
    juce::Rectangle<int> area;
    juce::String text;

    if (keyboardInUse)
        if (auto* focused = focusedControl())
            area = ringArea (*focused);

    if (auto* control = tooltipControl())
    {
        area = area.getUnion (tooltipArea (*control));
        text = tooltipText (*control);
    }

    if (area != drawnArea || text != drawnText)
    {
        editor.repaint (drawnArea);
        editor.repaint (area);
        drawnArea = area;
        drawnText = text;
    }

    // A shown tooltip follows its control's value; a resting pointer waits for its tooltip.
    const bool watching = ! text.isEmpty() || (hoverTooltipsOn && hovered != nullptr && hoverShown == nullptr);
    if (watching && ! isTimerRunning())
        startTimer (hoverDelayMs);
    else if (! watching)
        stopTimer();
}

void FocusIndicator::timerCallback()
{
    if (hoverTooltipsOn && hovered != nullptr && hoverShown == nullptr)
        hoverShown = hovered;

    startTimer (100);
    refresh();
}

void FocusIndicator::mouseDown (const juce::MouseEvent&)
{
    keyboardInUse = false;
    hoverShown = nullptr;
    refresh();
}

void FocusIndicator::mouseMove (const juce::MouseEvent& e)
{
    // The control is the nearest component with a title: a segment's click targets have none.
    auto* c = e.eventComponent;
    while (c != nullptr && c != &editor && c->getTitle().isEmpty())
        c = c->getParentComponent();

    if (c == &editor)
        c = nullptr;

    if (c != hovered.getComponent())
    {
        hovered = c;
        hoverShown = nullptr;
        stopTimer();
        refresh();
    }
}

void FocusIndicator::mouseExit (const juce::MouseEvent& e)
{
    if (! editor.getLocalBounds().contains (e.getEventRelativeTo (&editor).getPosition()))
    {
        hovered = nullptr;
        hoverShown = nullptr;
        refresh();
    }
}

void FocusIndicator::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    refresh();
}

void FocusIndicator::globalFocusChanged (juce::Component*)
{
    refresh();
}
