// The keyboard on the editor in a real window, keys typed through the X server as a user
// types them (XTest), so that the window system, the framework's key handling and the
// editor all take part. ctest runs these on a display of their own (editor_keyboard),
// where no other window takes the input focus.

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX

#include "editor_test_support.h"
#include "screen_capture.h"

#include "editor/keyboard_focus.h"
#include "editor/user_settings.h"
#include "plugin/parameters.h"

#include <X11/keysym.h>

#include <algorithm>
#include <functional>

using namespace editor_test;
namespace ids = parameter_ids;

namespace
{
struct EditorKeyboard : public EditorFixture
{
    void SetUp() override
    {
        ASSERT_TRUE (screen_capture::captureScreenArea ({ 0, 0, 1, 1 }).isValid()) << "no X display";
        screen_capture::ignoreXErrors();
        EditorFixture::SetUp();
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        settle();
        // As a user's click on the window's background: the editor takes the keyboard.
        screen_capture::movePointerTo (editor->getScreenPosition() + juce::Point<int> (360, 460));
        screen_capture::clickMouse();
        settle();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        deliverPendingMessages();
        closeEditor();
        user_settings::file().deleteFile();
    }

    // Waits for what the window does in its own time (a tooltip after the pointer rests).
    bool becomes (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 100 && ! condition(); ++i)
            settle();
        return condition();
    }

    // The X server's events arrive a moment after they were sent.
    void settle()
    {
        pumpMessagesFor (150);
        deliverPendingMessages();
        layout();
    }

    void type (unsigned long key, bool shift = false)
    {
        screen_capture::typeKey (key, shift);
        settle();
    }

    juce::String focusedTitle()
    {
        auto* c = juce::Component::getCurrentlyFocusedComponent();
        if (c == editor.get())
            return "(editor)";
        return c != nullptr ? c->getTitle() : "(none)";
    }

    juce::String tabThrough (int steps, bool backwards = false)
    {
        juce::StringArray titles;
        for (int i = 0; i < steps; ++i)
        {
            type (XK_Tab, backwards);
            titles.add (focusedTitle());
        }
        return titles.joinIntoString (", ");
    }
};
} // namespace

TEST_F (EditorKeyboard, AClickGivesTheEditorTheKeyboardAndTabGoesInReadingOrder)
{
    EXPECT_EQ (focusedTitle(), "(editor)");
    EXPECT_FALSE (editor->focusIndicator.isKeyboardInUse());

    EXPECT_EQ (tabThrough (10), "Presets, Bypass, Input Gain, IO Link Switch, Output Gain, Depth, Depth EQ, "
                                "Depth EQ Switch, Information, Presets");
    EXPECT_EQ (tabThrough (2, true), "Information, Depth EQ Switch");
    EXPECT_TRUE (editor->focusIndicator.isKeyboardInUse());

    // An over-level readout joins while it shows a level; the EQ knob leaves while off.
    editor->ioSegment.volumeMeter.overPeak[1] = 1.5f;
    setFromHost (processor, ids::depthEqSwitch, 0.0f);
    settle();
    EXPECT_EQ (tabThrough (6), "Information, Presets, Bypass, Output Over Level, Input Gain, IO Link Switch");

    // A mouse press ends the keyboard's turn: no ring, no tooltip.
    screen_capture::movePointerTo (editor->getScreenPosition() + juce::Point<int> (360, 460));
    screen_capture::clickMouse();
    settle();
    EXPECT_FALSE (editor->focusIndicator.isKeyboardInUse());
    EXPECT_EQ (editor->focusIndicator.tooltipControl(), nullptr);
}

// Each state's whole round, from the editor, and the same round backwards.
TEST_F (EditorKeyboard, TabReachesWhatAClickReachesInEachState)
{
    auto& meter = editor->ioSegment.volumeMeter;
    struct State
    {
        const char* what;
        float inputOver, outputOver;
        bool eqOn, panelOpen, bypassed;
        const char* round;
    };
    const State states[] = {
        { "plain", 0.0f, 0.0f, true, false, false,
          "Presets, Bypass, Input Gain, IO Link Switch, Output Gain, Depth, Depth EQ, Depth EQ Switch, Information" },
        { "input over level", 2.0f, 0.0f, true, false, false,
          "Presets, Bypass, Input Over Level, Input Gain, IO Link Switch, Output Gain, Depth, Depth EQ, Depth EQ Switch, Information" },
        { "both over levels", 2.0f, 1.5f, true, false, false,
          "Presets, Bypass, Input Over Level, Output Over Level, Input Gain, IO Link Switch, Output Gain, Depth, Depth EQ, "
          "Depth EQ Switch, Information" },
        { "EQ off", 0.0f, 0.0f, false, false, false,
          "Presets, Bypass, Input Gain, IO Link Switch, Output Gain, Depth, Depth EQ Switch, Information" },
        { "information open", 2.0f, 0.0f, true, true, false, "Bypass, Manual" },
        { "bypassed", 2.0f, 0.0f, false, true, true, "Bypass" },
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.what);
        meter.overPeak[0] = state.inputOver;
        meter.overPeak[1] = state.outputOver;
        setFromHost (processor, ids::depthEqSwitch, state.eqOn ? 1.0f : 0.0f);
        setFromHost (processor, ids::bypass, state.bypassed ? 1.0f : 0.0f);
        editor->informationSegment.infoButton.setToggleState (state.panelOpen, juce::sendNotification);
        settle();

        auto round = juce::StringArray::fromTokens (state.round, ",", {});
        round.trim();
        juce::StringArray backwards (round);
        std::reverse (backwards.begin(), backwards.end());

        editor->grabKeyboardFocus();
        settle();
        EXPECT_EQ (tabThrough (round.size() + 1), juce::String (state.round) + ", " + round[0]);
        editor->grabKeyboardFocus();
        settle();
        EXPECT_EQ (tabThrough (round.size() + 1, true), backwards.joinIntoString (", ") + ", " + backwards[0]);
    }
}

TEST_F (EditorKeyboard, KeysMoveTheFocusedSliderAsAUserDoes)
{
    setFromHost (processor, ids::inputGain, 2.0f);
    settle();
    type (XK_Tab);
    type (XK_Tab);
    type (XK_Tab);
    ASSERT_EQ (focusedTitle(), "Input Gain");

    struct Step
    {
        unsigned long key;
        float expected;
    };
    const Step steps[] = { { XK_Up, 2.1f }, { XK_Right, 2.2f }, { XK_Down, 2.1f }, { XK_Left, 2.0f }, { XK_Page_Up, 3.0f }, { XK_Page_Down, 2.0f }, { XK_End, 20.0f }, { XK_Home, -20.0f }, { XK_Delete, 0.0f }, { XK_Page_Up, 1.0f }, { XK_BackSpace, 0.0f } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << "key symbol " << step.key);
        type (step.key);
        EXPECT_NEAR (value (processor, ids::inputGain), step.expected, 1.0e-4f);
    }

    // The focused control's tooltip, with its name and value, while the keyboard is used.
    EXPECT_EQ (editor->focusIndicator.tooltipControl(), &editor->ioSegment.inputSlider);
    EXPECT_EQ (FocusIndicator::tooltipText (editor->ioSegment.inputSlider), "Input Gain: 0.0 dB");

    // With the link on, the output follows the keys by the opposite amount.
    setFromHost (processor, ids::ioLinkSwitch, 1.0f);
    settle();
    type (XK_Page_Up);
    EXPECT_FLOAT_EQ (value (processor, ids::inputGain), 1.0f);
    EXPECT_FLOAT_EQ (value (processor, ids::outputGain), -1.0f);
}

TEST_F (EditorKeyboard, SpaceAndReturnPressButtonsEscapeClosesThePanelAndTheMenu)
{
    type (XK_Tab);
    type (XK_Tab);
    type (XK_Tab);
    type (XK_Tab);
    ASSERT_EQ (focusedTitle(), "IO Link Switch");
    type (XK_space);
    EXPECT_GT (value (processor, ids::ioLinkSwitch), 0.5f);
    type (XK_Return);
    EXPECT_LT (value (processor, ids::ioLinkSwitch), 0.5f);

    // The information panel: only Bypass and its link are reached, Escape closes it.
    type (XK_Tab, true);
    type (XK_Tab, true);
    type (XK_Tab, true);
    type (XK_Tab, true);
    ASSERT_EQ (focusedTitle(), "Information");
    type (XK_space);
    EXPECT_TRUE (editor->informationSegment.infoButton.getToggleState());
    EXPECT_EQ (focusedTitle(), "Manual");
    EXPECT_EQ (tabThrough (4), "Bypass, Manual, Bypass, Manual");
    // Closed from its link, the panel gives the focus back to the wordmark.
    type (XK_Escape);
    EXPECT_FALSE (editor->informationSegment.infoButton.getToggleState());
    EXPECT_EQ (focusedTitle(), "Information");
    EXPECT_EQ (tabThrough (1), "Presets");

    // Bypass: while on, only Bypass.
    type (XK_Tab);
    ASSERT_EQ (focusedTitle(), "Bypass");
    type (XK_space);
    EXPECT_GT (value (processor, ids::bypass), 0.5f);
    EXPECT_EQ (tabThrough (2), "Bypass, Bypass");
    type (XK_Return);
    EXPECT_LT (value (processor, ids::bypass), 0.5f);

    // The menu opens on Space and on Return, and Escape closes it without a choice.
    for (const unsigned long key : { (unsigned long) XK_space, (unsigned long) XK_Return })
    {
        SCOPED_TRACE (testing::Message() << "key symbol " << key);
        type (XK_Tab, true);
        ASSERT_EQ (focusedTitle(), "Presets");
        type (key);
        EXPECT_NE (editor->presetSegment.menuAnchor, nullptr);
        type (XK_Escape);
        EXPECT_EQ (editor->presetSegment.menuAnchor, nullptr);
        EXPECT_EQ (editor->presetSegment.selectedPresetId, 0);
        type (XK_Tab);
    }

    // In the menu the arrows and Return choose: the first row is Default.
    setFromHost (processor, ids::depth, 5.0f);
    type (XK_Tab, true);
    type (XK_Return);
    type (XK_Down);
    type (XK_Return);
    EXPECT_EQ (editor->presetSegment.menuAnchor, nullptr);
    EXPECT_EQ (editor->presetSegment.selectedPresetId, 1);
    EXPECT_FLOAT_EQ (value (processor, ids::depth), 0.0f);
}

TEST_F (EditorKeyboard, HoverTooltipsShowOnlyOnceTurnedOnAndAreRemembered)
{
    auto& indicator = editor->focusIndicator;
    auto& knob = editor->depthSegment.depthSlider;
    setFromHost (processor, ids::depth, 7.0f);
    const auto overKnob = editor->getScreenPosition() + juce::Point<int> (360, 150);

    // Off by default: a resting pointer shows nothing, for longer than the tooltip's delay.
    EXPECT_FALSE (editor->getHoverTooltips());
    screen_capture::movePointerTo (overKnob);
    pumpMessagesFor (3 * FocusIndicator::hoverDelayMs);
    EXPECT_EQ (indicator.tooltipControl(), nullptr);

    // The Tooltips row of the Presets menu turns them on, for this and every new window.
    editor->presetSegment.menuClosed (PresetSegment::tooltipsId);
    EXPECT_TRUE (editor->getHoverTooltips());
    EXPECT_TRUE (user_settings::hoverTooltips());
    EXPECT_EQ (editor->presetSegment.selectedPresetId, 0); // no preset
    screen_capture::movePointerTo (overKnob + juce::Point<int> (5, 5));
    EXPECT_TRUE (becomes ([&] { return indicator.tooltipControl() == &knob; }));
    EXPECT_EQ (FocusIndicator::tooltipText (knob), "Depth: 7.0");

    for (const int percent : { 100, 200 })
    {
        SCOPED_TRACE (percent);
        editor->setWindowSize (percent);
        settle();
        screen_capture::movePointerTo (editor->getScreenPosition() + juce::Point<int> (360 * percent / 100, 150 * percent / 100));
        EXPECT_TRUE (becomes ([&] { return indicator.tooltipControl() == &knob; }));
        dump (render (*editor), "tooltip-hover-" + juce::String (percent));
    }
    editor->setWindowSize (100);

    // A press hides it; a new editor opens with them on, and the row turns them off.
    screen_capture::clickMouse();
    settle();
    EXPECT_EQ (indicator.tooltipControl(), nullptr);
    closeEditor();
    openEditor();
    EXPECT_TRUE (editor->getHoverTooltips());
    editor->presetSegment.menuClosed (PresetSegment::tooltipsId);
    EXPECT_FALSE (user_settings::hoverTooltips());
}

TEST_F (EditorKeyboard, TheFocusRingAndTooltipShowAtEverySizeOnlyWhileTheKeyboardIsUsed)
{
    setFromHost (processor, ids::depth, 7.0f);

    for (const int percent : { 100, 200 })
    {
        SCOPED_TRACE (percent);
        editor->setWindowSize (percent);
        settle();
        const auto withoutRing = render (*editor);

        // Presets, Bypass, the gains and the link, then Depth.
        for (int i = 0; i < 6; ++i)
            type (XK_Tab);
        ASSERT_EQ (focusedTitle(), "Depth");
        EXPECT_EQ (editor->focusIndicator.tooltipControl(), &editor->depthSegment.depthSlider);
        const auto withRing = render (*editor);
        dump (withRing, "focus-ring-" + juce::String (percent));

        // The ring lies around the knob, the tooltip below it; elsewhere nothing changed.
        const auto ring = editor->focusIndicator.ringArea (editor->depthSegment.depthSlider);
        const auto tip = editor->focusIndicator.tooltipArea (editor->depthSegment.depthSlider);
        int changedInside = 0, changedOutside = 0;
        for (int y = 0; y < withRing.getHeight(); ++y)
            for (int x = 0; x < withRing.getWidth(); ++x)
                if (withRing.getPixelAt (x, y) != withoutRing.getPixelAt (x, y))
                    ++((ring.contains (x, y) || tip.contains (x, y)) ? changedInside : changedOutside);
        EXPECT_GT (changedInside, 0);
        EXPECT_EQ (changedOutside, 0);

        // A click ends it: the window looks as before.
        screen_capture::movePointerTo (editor->getScreenPosition() + juce::Point<int> ((int) (360 * percent / 100), (int) (460 * percent / 100)));
        screen_capture::clickMouse();
        settle();
        const auto afterClick = render (*editor);
        int differing = 0;
        for (int y = 0; y < afterClick.getHeight(); ++y)
            for (int x = 0; x < afterClick.getWidth(); ++x)
                differing += afterClick.getPixelAt (x, y) != withoutRing.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
    editor->setWindowSize (100);

    // A button pressed with the mouse takes the focus from the keyboard's control but draws
    // no ring.
    for (int i = 0; i < 6; ++i)
        type (XK_Tab);
    ASSERT_EQ (focusedTitle(), "Depth");
    auto& link = editor->ioSegment.linkButton;
    screen_capture::movePointerTo (editor->getScreenPosition() + editor->getLocalArea (&link, link.getLocalBounds()).getCentre());
    screen_capture::clickMouse();
    screen_capture::movePointerTo (editor->getScreenPosition() + juce::Point<int> (360, 460));
    settle();
    ASSERT_GT (value (processor, ids::ioLinkSwitch), 0.5f);
    ASSERT_EQ (focusedTitle(), "IO Link Switch");
    const auto pressed = render (*editor);
    editor->grabKeyboardFocus();
    settle();
    const auto unfocused = render (*editor);
    int differing = 0;
    for (int y = 0; y < pressed.getHeight(); ++y)
        for (int x = 0; x < pressed.getWidth(); ++x)
            differing += pressed.getPixelAt (x, y) != unfocused.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

#endif
