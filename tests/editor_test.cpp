/*
 * Checks the editor at its default size: where controls lie and which one takes a click, and how
 * the gain link, presets, EQ switch, bypass, depth label and host automation behave. A test
 * typically changes something through setFromHost, a control or a handler, delivers the pending
 * messages, and then compares the processor's parameters with what the controls show. The delivery
 * matters because clicks, menu results and changes from other threads arrive through the message
 * queue. The fixture's aliases only give the tests their group names; three tests run without it,
 * one of them with an audio thread of its own.
 */
#include "editor_test_support.h"

#include "plugin/factory_presets.h"
#include "plugin/parameters.h"

#include <atomic>
#include <functional>
#include <iterator>
#include <thread>

using namespace editor_test;
namespace ids = parameter_ids;

namespace
{
using Rect = juce::Rectangle<int>;

// Bounds relative to the editor, so nested children can be checked against window positions.
Rect boundsInEditor (const juce::Component& editor, const juce::Component& c)
{
    // The local bounds are converted, not getBounds(), which would be relative to the direct
    // parent.
    return editor.getLocalArea (&c, c.getLocalBounds());
}

// A user's move as the slider reports it: a gesture around a synchronous change (a drag,
// the mouse wheel and a double-click all come this way).
void moveAsTheUserDoes (juce::Slider& slider, double to)
{
    // Sends the start of a drag now and its end when it goes out of scope, so the change below
    // lies within the gesture. The synchronous notification has reached the slider's listeners
    // before setValue returns.
    juce::Slider::ScopedDragNotification gesture (slider);
    slider.setValue (to, juce::sendNotificationSync);
}
} // namespace

using EditorWindow = EditorFixture;
using EditorLayout = EditorFixture;
using EditorLink = EditorFixture;
using EditorPresets = EditorFixture;
using EditorEq = EditorFixture;
using EditorBypass = EditorFixture;
using EditorDepthLabel = EditorFixture;
using EditorAutomation = EditorFixture;

TEST_F (EditorWindow, IsFixed720By480)
{
    // The size at 100 % with no scale factor from a host; the bounds in the layout tests below
    // rest on it.
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 480);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (editor->resizableCorner, nullptr);
}

TEST_F (EditorWindow, ChildrenStackFromBackgroundToBypass)
{
    const juce::Component* expected[] = { &editor->backgroundButton, &editor->presetSegment, &editor->ioSegment,
                                          &editor->depthSegment, &editor->eqSegment, &editor->informationSegment,
                                          &editor->bypassSegment };
    // Asserted before the loop, which reads seven children. Child 0 is at the back, so the bypass
    // segment comes last to lie over the others when it fills the window.
    ASSERT_EQ (editor->getNumChildComponents(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (editor->getChildComponent (i), expected[i]) << i;
}

TEST_F (EditorWindow, EveryAttachmentGoesBeforeItsControl)
{
    // Members go in reverse order of declaration, and members declared later lie at
    // higher addresses: each attachment must lie above the segment holding its control,
    // or closing the window unregisters it from a destroyed control.
    const auto* e = editor.get();
    // The segment comes first and the attachment second. Both are members of the same editor
    // object, so comparing their addresses compares their order of declaration.
    const std::pair<const void*, const void*> pairs[] = {
        { &e->ioSegment, &e->inputGainAttachment },
        { &e->ioSegment, &e->outputGainAttachment },
        { &e->ioSegment, &e->ioLinkAttachment },
        { &e->depthSegment, &e->depthAttachment },
        { &e->eqSegment, &e->depthEqAttachment },
        { &e->eqSegment, &e->depthEqSwitchAttachment },
        { &e->bypassSegment, &e->bypassAttachment },
    };

    for (size_t i = 0; i < std::size (pairs); ++i)
        EXPECT_LT (pairs[i].first, pairs[i].second) << "attachment " << i;
}

TEST_F (EditorLayout, SegmentBoundsFollowBypassAndInformationState)
{
    struct Case
    {
        bool bypass;
        bool info;
        Rect bypassBounds;
        Rect infoBounds;
    };
    // The last row repeats the first, to show that the small bounds come back after both segments
    // have filled the window.
    const Case cases[] = {
        { false, false, { 533, 23, 86, 44 }, { 522, 443, 190, 30 } },
        { true, false, { 0, 0, 720, 480 }, { 522, 443, 190, 30 } },
        { false, true, { 533, 23, 86, 44 }, { 0, 0, 720, 480 } },
        { true, true, { 0, 0, 720, 480 }, { 0, 0, 720, 480 } },
        { false, false, { 533, 23, 86, 44 }, { 522, 443, 190, 30 } }, // and back
    };

    for (const auto& c : cases)
    {
        // Bypass is a parameter and is set as a host would; the information panel's state is only
        // the toggle state of its button.
        setFromHost (processor, ids::bypass, c.bypass ? 1.0f : 0.0f);
        editor->informationSegment.infoButton.setToggleState (c.info, juce::sendNotification);
        layout();

        SCOPED_TRACE (testing::Message() << "bypass " << c.bypass << ", info " << c.info);
        EXPECT_EQ (editor->bypassSegment.getBounds(), c.bypassBounds);
        // The button fills its segment in each state, so in the segment's coordinates it has the
        // same size at the origin. If it kept its small bounds, clicks on the rest of the grown
        // segment would miss it.
        EXPECT_EQ (editor->bypassSegment.bypassButton.getBounds(), c.bypassBounds.withZeroOrigin());
        EXPECT_EQ (editor->informationSegment.getBounds(), c.infoBounds);
        EXPECT_EQ (editor->informationSegment.infoButton.getBounds(), c.infoBounds.withZeroOrigin());

        // The fixed segments do not move.
        EXPECT_EQ (editor->backgroundButton.getBounds(), Rect (0, 0, 720, 480));
        EXPECT_EQ (editor->ioSegment.getBounds(), Rect (38, 57, 150, 410));
        EXPECT_EQ (editor->depthSegment.getBounds(), Rect (205, 83, 310, 310));
        EXPECT_EQ (editor->eqSegment.getBounds(), Rect (540, 70, 160, 380));
        EXPECT_EQ (editor->presetSegment.getBounds(), Rect (66, 23, 84, 44));
    }
}

TEST_F (EditorLayout, ControlsSitWhereThePanelArtworkExpectsThem)
{
    auto& e = *editor;
    // The panel is opened first because the blocker and the manual link in the table belong to the
    // open panel.
    editor->informationSegment.infoButton.setToggleState (true, juce::sendNotification);
    layout();

    struct Case
    {
        const char* name;
        const juce::Component* control;
        Rect bounds; // in window coordinates
    };
    // Nested offsets are already added: the input slider at 42, 90 lies 4, 33 inside the segment
    // at 38, 57. The input readout starts at 34, which is 4 to the left of the meter that holds
    // it.
    const Case cases[] = {
        { "input slider", &e.ioSegment.inputSlider, { 42, 90, 52, 323 } },
        { "output slider", &e.ioSegment.outputSlider, { 120, 90, 52, 323 } },
        { "link button", &e.ioSegment.linkButton, { 91, 217, 35, 47 } },
        { "meter", &e.ioSegment.volumeMeter, { 38, 57, 150, 410 } },
        { "input readout", &e.ioSegment.volumeMeter.inputPeakButton, { 34, 57, 69, 23 } },
        { "output readout", &e.ioSegment.volumeMeter.outputPeakButton, { 111, 57, 69, 23 } },
        { "depth knob", &e.depthSegment.depthSlider, { 225, 103, 271, 271 } },
        { "depth label", &e.depthSegment.valueLabel, { 335, 268, 50, 25 } },
        { "eq knob", &e.eqSegment.eqSlider, { 540, 70, 160, 330 } },
        { "eq switch", &e.eqSegment.eqButton, { 545, 380, 64, 64 } },
        { "preset button", &e.presetSegment.presetButton, { 66, 23, 84, 44 } },
        { "panel blocker", &e.informationSegment.panelBlocker, { 225, 150, 270, 180 } },
        { "manual link", &e.informationSegment.manualLink, { 338, 268, 45, 12 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (boundsInEditor (e, *c.control), c.bounds) << c.name;

    // The link takes clicks only while the panel is open; closing the panel must disable it again.
    EXPECT_TRUE (e.informationSegment.manualLink.isEnabled());
    e.informationSegment.infoButton.setToggleState (false, juce::sendNotification);
    layout();
    EXPECT_FALSE (e.informationSegment.manualLink.isEnabled());
}

TEST_F (EditorLayout, OpenInformationPanelCoversAllButTheBypassPill)
{
    editor->informationSegment.infoButton.setToggleState (true, juce::sendNotification);
    layout();

    auto& info = editor->informationSegment;
    struct Case
    {
        juce::Point<int> point;
        const juce::Component* expected;
    };
    // Each point is hit-tested through the whole stack, so the result depends on order and bounds
    // together. The first is the middle of the bypass pill: 533 plus half of 86, and 23 plus half
    // of 44.
    const Case cases[] = {
        { { 576, 45 }, &editor->bypassSegment.bypassButton }, // the bypass pill stays usable
        { { 360, 220 }, &info.panelBlocker },                 // clicks on the panel change nothing
        { { 360, 274 }, &info.manualLink },
        { { 100, 30 }, &info.infoButton }, // the preset pill is covered: a click closes the panel
        { { 360, 100 }, &info.infoButton },
        { { 600, 200 }, &info.infoButton },
    };

    for (const auto& c : cases)
        EXPECT_EQ (editor->getComponentAt (c.point), c.expected) << c.point.toString();

    // A click outside the panel closes it.
    info.infoButton.triggerClick();
    // triggerClick only posts the click, so nothing has changed until the messages are delivered.
    deliverPendingMessages();
    layout();
    EXPECT_FALSE (info.infoButton.getToggleState());
    EXPECT_EQ (info.getBounds(), Rect (522, 443, 190, 30));
}

TEST_F (EditorLayout, BackgroundClickHidesTheDepthLabelButSegmentAreasDoNot)
{
    auto& label = editor->depthSegment.valueLabel;

    // The depth segment's corner lies outside the knob; it belongs to the segment.
    EXPECT_EQ (editor->getComponentAt (juce::Point<int> (207, 85)), &editor->depthSegment);
    // A point left of the segments, where nothing covers the background.
    EXPECT_EQ (editor->getComponentAt (juce::Point<int> (10, 200)), &editor->backgroundButton);

    // The label starts hidden, so it is shown by hand first; otherwise the check below would pass
    // without the click doing anything.
    label.setVisible (true);
    editor->backgroundButton.triggerClick();
    deliverPendingMessages();
    EXPECT_FALSE (label.isVisible());
}

TEST_F (EditorLink, MovesTheOtherGainByTheOppositeAmount)
{
    struct Move
    {
        bool input; // which slider the user moves
        double to;
    };
    // The moves run in order on the same pair of gains, and the expected values are those after
    // the last one.
    struct Case
    {
        const char* name;
        bool linkOn;
        float startInput;
        float startOutput;
        std::vector<Move> moves;
        float expectedInput;
        float expectedOutput;
    };
    // The partner moves by the opposite of the change and stops at its limit. From -19, an input
    // of +3 asks for -22 and gets -20; moving the input back to 0 then adds 3 to -20, which leaves
    // -17 and not the -19 it started from. In the upper case the input falls by 4, so 18 would
    // become 22 and stops at 20.
    const Case cases[] = {
        { "input +3", true, 0.0f, 0.0f, { { true, 3.0 } }, 3.0f, -3.0f },
        { "output +3", true, 0.0f, 0.0f, { { false, 3.0 } }, -3.0f, 3.0f },
        { "clamped at -20", true, 0.0f, -19.0f, { { true, 3.0 } }, 3.0f, -20.0f },
        { "drift after the clamp", true, 0.0f, -19.0f, { { true, 3.0 }, { true, 0.0 } }, 0.0f, -17.0f },
        { "clamped at +20", true, -5.0f, 18.0f, { { true, -9.0 } }, -9.0f, 20.0f },
        { "link off", false, 0.0f, 0.0f, { { true, 3.0 }, { false, -6.0 } }, 3.0f, -6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The link is off while the starting gains are set and goes on after them, so that the
        // pair starts exactly as the case says.
        setFromHost (processor, ids::ioLinkSwitch, 0.0f);
        setFromHost (processor, ids::inputGain, c.startInput);
        setFromHost (processor, ids::outputGain, c.startOutput);
        setFromHost (processor, ids::ioLinkSwitch, c.linkOn ? 1.0f : 0.0f);
        deliverPendingMessages();

        // Switching the link on moves nothing.
        EXPECT_FLOAT_EQ (value (processor, ids::inputGain), c.startInput);
        // The pair need not be opposite when the link goes on: 0 and -19 have to stay as they are.
        EXPECT_FLOAT_EQ (value (processor, ids::outputGain), c.startOutput);

        for (const auto& m : c.moves)
        {
            auto& slider = m.input ? editor->ioSegment.inputSlider : editor->ioSegment.outputSlider;
            moveAsTheUserDoes (slider, m.to);
            // Delivered after each move, so that a late notification from one move is in before
            // the next one starts.
            deliverPendingMessages();
        }

        // The delayed notifications have arrived: no echo moved anything further.
        EXPECT_NEAR (editor->ioSegment.inputSlider.getValue(), c.expectedInput, 1.0e-4);
        // Sliders and parameters are both checked, since one could be right while the other has
        // missed the change.
        EXPECT_NEAR (editor->ioSegment.outputSlider.getValue(), c.expectedOutput, 1.0e-4);
        EXPECT_NEAR (value (processor, ids::inputGain), c.expectedInput, 1.0e-4);
        EXPECT_NEAR (value (processor, ids::outputGain), c.expectedOutput, 1.0e-4);
    }
}

TEST_F (EditorLink, FollowsARealMouseDrag)
{
    setFromHost (processor, ids::ioLinkSwitch, 1.0f);
    deliverPendingMessages();

    auto& input = editor->ioSegment.inputSlider;
    // Builds an event for the middle of the slider's width at the given height, in the slider's
    // own coordinates. Press and current position are the same point and the click count is 1.
    const auto at = [&] (float y) {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> p ((float) input.getWidth() / 2.0f, y);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &input, &input, now, p, now, 1, false);
    };
    // Press at half the height, drag up to a quarter and release there. The handlers are called
    // directly, so no window system is needed for it.
    input.mouseDown (at ((float) input.getHeight() / 2.0f));
    input.mouseDrag (at ((float) input.getHeight() / 4.0f));
    input.mouseUp (at ((float) input.getHeight() / 4.0f));
    deliverPendingMessages();

    const auto moved = value (processor, ids::inputGain);
    // Only a clear rise is required, as the exact gain depends on how the slider maps pixels. The
    // partner is checked exactly: it must mirror whatever value came out, both gains having
    // started at 0.
    EXPECT_GT (moved, 1.0f);
    EXPECT_NEAR (value (processor, ids::outputGain), -moved, 1.0e-4);
}

// What a host does with the gains (automation, its presets, a saved project) reaches the
// editor as well; the link must not add its own move to it, or the result would depend on
// whether the window is open.
TEST_F (EditorLink, LeavesTheHostsChangesAsTheyAre)
{
    // With the link already on, the host sets 5 and -2, a pair that is not opposite. If the link
    // followed host changes, the saved state could not hold these values.
    setFromHost (processor, ids::ioLinkSwitch, 1.0f);
    setFromHost (processor, ids::inputGain, 5.0f);
    setFromHost (processor, ids::outputGain, -2.0f);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // Moves both gains away from the saved values, so that the restore further down has something
    // to change.
    setFromHost (processor, ids::inputGain, 0.0f);
    setFromHost (processor, ids::outputGain, 0.0f);
    deliverPendingMessages();

    // The second change comes from a thread that is joined at once: the parameter is set when the
    // call returns, while the editor may hear of it only with the next messages.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "automation on the message thread", [&] { setFromHost (processor, ids::inputGain, 4.0f); } },
        { "automation on another thread",
          [&] { std::thread ([&] { setFromHost (processor, ids::inputGain, 4.0f); }).join(); } },
    };
    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE (name);
        // Both gains go back to 0 for each change, so the output would read -4 if the link had
        // answered the host's 4.
        setFromHost (processor, ids::inputGain, 0.0f);
        setFromHost (processor, ids::outputGain, 0.0f);
        deliverPendingMessages();

        change();
        deliverPendingMessages();
        EXPECT_NEAR (value (processor, ids::inputGain), 4.0f, 1.0e-4);
        EXPECT_NEAR (value (processor, ids::outputGain), 0.0f, 1.0e-4);
    }

    SCOPED_TRACE ("a saved state restored");
    // Restoring sets both gains in one go. A link that answered the input's change would pull the
    // output away from its saved -2.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    deliverPendingMessages();
    EXPECT_NEAR (value (processor, ids::inputGain), 5.0f, 1.0e-4);
    EXPECT_NEAR (value (processor, ids::outputGain), -2.0f, 1.0e-4);
    EXPECT_NEAR (editor->ioSegment.inputSlider.getValue(), 5.0, 1.0e-4);
    EXPECT_NEAR (editor->ioSegment.outputSlider.getValue(), -2.0, 1.0e-4);

    // The user's next move is coupled from there.
    moveAsTheUserDoes (editor->ioSegment.outputSlider, 0.0);
    deliverPendingMessages();
    // The output rises by 2, from -2 to 0, so the input falls by 2, from 5 to 3.
    EXPECT_NEAR (value (processor, ids::inputGain), 3.0f, 1.0e-4);
}

TEST_F (EditorPresets, EveryPresetMovesTheControlsToItsValues)
{
    // Both states are tried to show that a preset leaves bypass as it finds it.
    for (const bool bypassBefore : { false, true })
    {
        for (const auto& preset : factoryPresets)
        {
            SCOPED_TRACE (testing::Message() << preset.name << ", bypass " << bypassBefore);

            // Start far from every preset, with the link on so it would drag the gains.
            setFromHost (processor, ids::ioLinkSwitch, 0.0f);
            // The link is off here, or setting one gain might move the other and spoil the
            // starting values. It goes on again as the last step.
            setFromHost (processor, ids::inputGain, -12.0f);
            setFromHost (processor, ids::outputGain, 9.0f);
            setFromHost (processor, ids::depth, -9.0f);
            setFromHost (processor, ids::depthEq, 2.5f);
            setFromHost (processor, ids::depthEqSwitch, 0.0f);
            setFromHost (processor, ids::bypass, bypassBefore ? 1.0f : 0.0f);
            setFromHost (processor, ids::ioLinkSwitch, 1.0f);
            deliverPendingMessages();

            // Calls the handler that receives the menu's result, so no popup and no display are
            // needed.
            editor->presetSegment.menuClosed (preset.id);
            deliverPendingMessages();

            EXPECT_EQ (editor->presetSegment.selectedPresetId, preset.id);
            // The preset must be completely applied once the messages are through; a flag still
            // set here would mean that part of it is outstanding.
            EXPECT_FALSE (editor->presetSegment.presetPending);
            EXPECT_NEAR (value (processor, ids::inputGain), preset.inputGain, 1.0e-4);
            EXPECT_NEAR (value (processor, ids::outputGain), preset.outputGain, 1.0e-4);
            EXPECT_EQ (value (processor, ids::ioLinkSwitch) > 0.5f, preset.ioLink);
            EXPECT_NEAR (value (processor, ids::depth), preset.depth, 1.0e-4);
            EXPECT_NEAR (value (processor, ids::depthEq), preset.depthEq, 1.0e-4);
            // The EQ switch was set to 0 above and must be on after each preset, whichever one was
            // chosen.
            EXPECT_EQ (value (processor, ids::depthEqSwitch), 1.0f);
            EXPECT_EQ (value (processor, ids::bypass) > 0.5f, bypassBefore);

            // The controls show the same.
            EXPECT_NEAR (editor->ioSegment.inputSlider.getValue(), preset.inputGain, 1.0e-4);
            EXPECT_NEAR (editor->ioSegment.outputSlider.getValue(), preset.outputGain, 1.0e-4);
            EXPECT_TRUE (editor->eqSegment.eqLookAndFeel.eqOn);
            EXPECT_TRUE (editor->eqSegment.eqSlider.isEnabled());
            // The label shows the depth with one decimal.
            EXPECT_EQ (editor->depthSegment.valueLabel.getText(), juce::String (preset.depth, 1));
        }
    }
}

TEST_F (EditorPresets, MoreColorLeavesTheLinkOnWithoutDrift)
{
    // With the link on, applying one gain must not push the other away from the preset's value.
    editor->presetSegment.menuClosed (5);
    deliverPendingMessages();
    EXPECT_EQ (value (processor, ids::ioLinkSwitch), 1.0f);

    // The link now couples the pair around the preset's values.
    moveAsTheUserDoes (editor->ioSegment.inputSlider, 8.0);
    deliverPendingMessages();
    // The output moves against the input's change, so it ends at -8 for an input of 8 only if the
    // preset's two gains add up to 0. Any drift while the preset was applied would show here.
    EXPECT_NEAR (value (processor, ids::outputGain), -8.0f, 1.0e-4);
}

TEST_F (EditorPresets, DismissingTheMenuChangesNothingAndForgetsTheSelection)
{
    editor->presetSegment.menuClosed (3);
    deliverPendingMessages();
    // Changed after the preset, so that applying preset 3 a second time would be noticed.
    setFromHost (processor, ids::depth, -4.0f);

    // A popup menu reports 0 when it is dismissed without a choice, so 0 cannot be the id of a
    // preset.
    editor->presetSegment.menuClosed (0);
    deliverPendingMessages();
    EXPECT_EQ (editor->presetSegment.selectedPresetId, 0);
    EXPECT_FLOAT_EQ (value (processor, ids::depth), -4.0f);
}

TEST_F (EditorPresets, MenuOpensInsideTheWindowAndClosesWithoutAChoice)
{
    // The menu window places itself on a screen (run under xvfb-run).
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    auto& segment = editor->presetSegment;
    // Opens the menu without waiting for a choice; the result comes later as a message.
    segment.showPresetMenu();

    ASSERT_NE (segment.menuAnchor, nullptr);
    // The anchor is a child of the editor for as long as the menu is open, which is why the child
    // count is checked again at the end.
    EXPECT_EQ (segment.menuAnchor->getParentComponent(), editor.get());
    // Room beside the menu for the sizes, which open to its side.
    EXPECT_EQ (segment.menuAnchor->getBounds(), Rect (79, 55, 280, 224));
    // The presets between two spacers, the divider, the sizes between two spacers, the tooltips.
    EXPECT_EQ (segment.menuRows.size(), 7u + 1u + 7u + 1u);

    // Returns true only if a menu was open, so this also proves that showPresetMenu() opened one.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    deliverPendingMessages();

    // The anchor is removed when the menu's result arrives, so the messages have to be delivered
    // before this check.
    EXPECT_EQ (segment.menuAnchor, nullptr);
    EXPECT_EQ (segment.selectedPresetId, 0);
    EXPECT_EQ (editor->getNumChildComponents(), 7);
}

TEST_F (EditorPresets, ClosingTheEditorWithTheMenuOpenLeavesTheParametersAlone)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    setFromHost (processor, ids::depth, -6.0f);
    editor->presetSegment.showPresetMenu();
    // Destroys the editor while the menu's result is still to come.
    closeEditor();
    // A result for the closed editor would be handled here, with the segment that opened the menu
    // already gone. It must change no parameter.
    deliverPendingMessages();

    EXPECT_FLOAT_EQ (value (processor, ids::depth), -6.0f);
    // False means that no menu was left open after its editor.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST (EditorPresetRows, IdealSizesOfRowsAndSpacers)
{
    // Kind 2 is a row with text and is 25 high; kinds 1 and 3 are 7 high. The width is the same
    // for the three, so the menu does not depend on its texts.
    const struct
    {
        int kind;
        int height;
    } cases[] = { { 1, 7 }, { 2, 25 }, { 3, 7 } };

    for (const auto& c : cases)
    {
        PresetCustomComponent row ("x", c.kind);
        // Start at 0, so the values checked below must have been written by the call.
        int w = 0, h = 0;
        row.getIdealSize (w, h);
        EXPECT_EQ (w, 95);
        EXPECT_EQ (h, c.height) << c.kind;
    }
}

TEST_F (EditorEq, SwitchOffEmptiesAndDisablesTheKnobAndShowsTheCover)
{
    auto& eq = editor->eqSegment;

    // Off, on and off again, so both directions of the change are seen whatever state the editor
    // opened in.
    for (const bool on : { false, true, false })
    {
        setFromHost (processor, ids::depthEqSwitch, on ? 1.0f : 0.0f);
        layout();
        EXPECT_EQ (eq.eqButton.getToggleState(), on);
        EXPECT_EQ (eq.eqLookAndFeel.eqOn, on);
        EXPECT_EQ (eq.eqSlider.isEnabled(), on);
        // The cover is the opposite of the switch: it lies over the knob only while the EQ is off.
        EXPECT_EQ (eq.enableCover.isVisible(), ! on);
    }

    // Relative to the segment at 540, 70, so in the window the cover reaches from 560 to 680
    // across and from 70 to 390 down. The first point below lies inside it.
    EXPECT_EQ (eq.enableCover.getBounds(), Rect (20, 0, 120, 320));
    // The cover takes clicks on the knob; the switch above it keeps its own.
    EXPECT_EQ (editor->getComponentAt (juce::Point<int> (620, 200)), &eq.enableCover);
    // The middle of the switch, which starts at 545, 380 and is 64 by 64.
    EXPECT_EQ (editor->getComponentAt (juce::Point<int> (577, 412)), &eq.eqButton);
}

TEST_F (EditorEq, ClickOnTheCoverSwitchesTheEqOnAndKeepsTheValue)
{
    auto& eq = editor->eqSegment;
    // A value to recognise afterwards: switching the EQ off and on must not reset it.
    setFromHost (processor, ids::depthEq, 3.2f);
    setFromHost (processor, ids::depthEqSwitch, 0.0f);
    layout();

    eq.enableCover.triggerClick();
    deliverPendingMessages();
    layout();

    // The click has to reach the parameter, not just the look of the knob, or the sound would stay
    // unchanged.
    EXPECT_EQ (value (processor, ids::depthEqSwitch), 1.0f);
    EXPECT_NEAR (value (processor, ids::depthEq), 3.2f, 1.0e-4);
    EXPECT_TRUE (eq.eqLookAndFeel.eqOn);
    EXPECT_TRUE (eq.eqSlider.isEnabled());
    EXPECT_FALSE (eq.enableCover.isVisible());

    // A click on the cover while on (it is hidden, but its handler must not toggle).
    eq.enableCover.triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (value (processor, ids::depthEqSwitch), 1.0f);
}

TEST_F (EditorEq, EditorOpenedWithTheEqOffShowsItOff)
{
    // The parameter is changed while no editor exists to be told of it, so the new editor must
    // read the state when it opens.
    closeEditor();
    setFromHost (processor, ids::depthEqSwitch, 0.0f);
    openEditor();

    EXPECT_FALSE (editor->eqSegment.eqLookAndFeel.eqOn);
    EXPECT_TRUE (editor->eqSegment.enableCover.isVisible());
}

TEST_F (EditorBypass, CoverTakesEveryClickAndAClickSwitchesBypassOff)
{
    setFromHost (processor, ids::depth, 5.0f);
    setFromHost (processor, ids::bypass, 1.0f);
    layout();

    auto& button = editor->bypassSegment.bypassButton;
    // The corners of the window, then spots over the depth knob, the preset button, both gain
    // sliders, the EQ knob and its switch, the information button and the bypass pill. 719, 479 is
    // the last pixel inside the window.
    const juce::Point<int> points[] = { { 0, 0 }, { 719, 479 }, { 360, 240 }, { 100, 40 }, { 65, 250 }, { 150, 250 }, { 620, 200 }, { 577, 412 }, { 617, 458 }, { 576, 45 } };

    for (auto p : points)
        EXPECT_EQ (editor->getComponentAt (p), &button) << p.toString();

    button.triggerClick();
    deliverPendingMessages();
    layout();

    EXPECT_EQ (value (processor, ids::bypass), 0.0f);
    // The click that ends bypass must not also act on the control beneath it.
    EXPECT_FLOAT_EQ (value (processor, ids::depth), 5.0f);
    EXPECT_EQ (editor->bypassSegment.getBounds(), Rect (533, 23, 86, 44));
    // The middle of the window belongs to the depth knob again once the segment has shrunk back to
    // the pill.
    EXPECT_NE (editor->getComponentAt (juce::Point<int> (360, 240)), &button);
}

TEST_F (EditorBypass, EditorOpenedWhileBypassedShowsTheCover)
{
    closeEditor();
    // Set with the editor closed, so the large bounds must come from the state read at opening and
    // not from a change notification.
    setFromHost (processor, ids::bypass, 1.0f);
    openEditor();
    EXPECT_EQ (editor->bypassSegment.getBounds(), Rect (0, 0, 720, 480));
}

TEST_F (EditorDepthLabel, TypedTextSetsDepthAsTheKnobTakesIt)
{
    auto& label = editor->depthSegment.valueLabel;

    struct Case
    {
        const char* typed;
        float depth;
        const char* shown;
    };
    // Text is read as a number, limited to -15 to 15 and brought to one decimal: 7.54 becomes 7.5
    // and 40 becomes 15. Text after the number is ignored, and text without a number counts as 0.
    const Case cases[] = { { "7.54", 7.5f, "7.5" }, { "40", 15.0f, "15.0" }, { "no number", 0.0f, "0.0" }, { "-3.21 dB", -3.2f, "-3.2" }, { "-99", -15.0f, "-15.0" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // None of the cases ends at 9, so a text that was not taken would be seen.
        setFromHost (processor, ids::depth, 9.0f);
        label.setVisible (true);

        label.showEditor();
        auto* textEditor = label.getCurrentTextEditor();
        // Asserted, as the editor is used through this pointer on the next line.
        ASSERT_NE (textEditor, nullptr);
        // Sets the text without a change message; it is hideEditor below that hands it over. Its
        // false argument means that the typed text is kept, not discarded.
        textEditor->setText (c.typed, false);
        label.hideEditor (false);

        // Checked before the messages are delivered: the label must already show the corrected
        // value, not the typed one, when its editor closes.
        EXPECT_EQ (label.getText(), c.shown);
        deliverPendingMessages();
        EXPECT_NEAR (value (processor, ids::depth), c.depth, 1.0e-4);
    }
}

TEST_F (EditorDepthLabel, ShownOnlyWhileThePointerIsOverTheKnobOrTheLabel)
{
    auto& knob = editor->depthSegment.depthSlider;
    auto& label = editor->depthSegment.valueLabel;

    EXPECT_FALSE (label.isVisible()); // hidden in every new editor
    // One click on the label opens it for typing.
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_FALSE (label.isEditableOnDoubleClick());

    // The handlers are called directly, so the result does not depend on where the real pointer
    // is.
    knob.mouseEnter (mouseEventFor (knob));
    EXPECT_TRUE (label.isVisible());

    // From the knob onto the label: the knob's exit hides it, the label's entry shows it.
    knob.mouseExit (mouseEventFor (knob));
    // The order matters: the exit of the old component comes before the entry of the new one. If
    // the label's entry did not show it again, it would vanish as the pointer reached it.
    label.mouseEnter (mouseEventFor (label));
    EXPECT_TRUE (label.isVisible());

    label.mouseExit (mouseEventFor (label));
    // Leaving the label does not hide it; that takes the knob's exit, as below, or a click on the
    // background.
    EXPECT_TRUE (label.isVisible());

    knob.mouseEnter (mouseEventFor (knob));
    knob.mouseExit (mouseEventFor (knob));
    EXPECT_FALSE (label.isVisible());
}

TEST_F (EditorDepthLabel, TextFollowsEveryValueChange)
{
    const struct
    {
        float depth;
        const char* text;
    } cases[] = { { 7.0f, "7.0" }, { -15.0f, "-15.0" }, { 0.0f, "0.0" }, { 12.3f, "12.3" } };

    for (const auto& c : cases)
    {
        setFromHost (processor, ids::depth, c.depth);
        // Read without delivering messages in this loop, so a change made on the message thread
        // has to reach the label within the call.
        EXPECT_EQ (editor->depthSegment.valueLabel.getText(), c.text);
    }
}

TEST_F (EditorAutomation, EveryParameterMovesItsControl)
{
    auto& e = *editor;
    // The control is read through a function that returns a number, so sliders and buttons go
    // through the same comparison.
    struct Case
    {
        const char* id;
        float start;
        float fromMessageThread;
        float fromOtherThread;
        std::function<double()> control;
    };
    const auto on = [] (const juce::Button& b) { return b.getToggleState() ? 1.0 : 0.0; };
    // Each start differs from both targets, so a control that does not move is caught. The
    // switches have the same target in both passes, which works because the start values are set
    // again before each pass.
    const Case cases[] = {
        { ids::inputGain, 0.0f, -7.5f, 3.25f, [&] { return e.ioSegment.inputSlider.getValue(); } },
        { ids::outputGain, 0.0f, 12.25f, -19.5f, [&] { return e.ioSegment.outputSlider.getValue(); } },
        { ids::depth, 0.0f, -11.0f, 14.9f, [&] { return e.depthSegment.depthSlider.getValue(); } },
        { ids::depthEq, 1.0f, 2.7f, 4.0f, [&] { return e.eqSegment.eqSlider.getValue(); } },
        { ids::depthEqSwitch, 1.0f, 0.0f, 0.0f, [&] { return on (e.eqSegment.eqButton); } },
        { ids::ioLinkSwitch, 0.0f, 1.0f, 1.0f, [&] { return on (e.ioSegment.linkButton); } },
        { ids::bypass, 0.0f, 1.0f, 1.0f, [&] { return on (e.bypassSegment.bypassButton); } },
    };

    // From the message thread, and from another thread as a host's automation may come.
    for (const bool fromOtherThread : { false, true })
    {
        setFromHost (processor, ids::ioLinkSwitch, 0.0f); // else the starting gains would drag each other

        for (const auto& c : cases)
            setFromHost (processor, c.id, c.start);

        // Brings the controls to the start values first; a late message from this setup could
        // otherwise be taken for the change under test.
        deliverPendingMessages();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.id << (fromOtherThread ? " from another thread" : ""));
            const float target = fromOtherThread ? c.fromOtherThread : c.fromMessageThread;

            if (fromOtherThread)
                std::thread ([&] { setFromHost (processor, c.id, target); }).join();
            else
                setFromHost (processor, c.id, target);

            deliverPendingMessages();
            // The tolerance covers the parameter's float value read back as a double.
            EXPECT_NEAR (c.control(), target, 1.0e-4);
        }
    }
}

TEST (EditorLifecycle, OpeningAndClosingWhileAudioRuns)
{
    VelariAudioProcessor processor;
    // Rate and block size are set before prepareToPlay, and 256 matches the buffers the audio
    // thread hands in.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    // The two atomics are what the test and the audio thread exchange directly: one stops the
    // thread, the other proves that it has run.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int n = 0;

        // Runs until told to stop, however long the 25 rounds take, so each editor is opened and
        // closed while blocks are processed.
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) (n * 256 + i)));

            processor.processBlock (buffer, midi);
            ++n;
            blocks.store (n);
        }
    });

    for (int round = 0; round < 25; ++round)
    {
        OpenEditor<> editor (processor.createEditorIfNeeded());
        // Asserted because the editor is used right away.
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        render (*editor);

        if (auto* e = dynamic_cast<VelariAudioProcessorEditor*> (editor.get()))
        {
            // The meter's timer might not fire in such a short round, so it is called by hand to
            // read the levels while the audio thread goes on.
            e->ioSegment.volumeMeter.timerCallback();
            // Moves the parameter from the editor while the processor uses it. Rounds 0 to 24 give
            // -15 up to 9.
            e->depthSegment.depthSlider.setValue ((round % 31) - 15, juce::sendNotificationSync);
        }

        // Varies from 0 to 4, so the editor is closed with different amounts of its messages
        // handled.
        pumpMessagesFor (round % 5);
        render (*editor);
        // Closed inside the loop body, so that the next line can check that the processor has let
        // go of it.
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    // The thread must have ended before the processor and the atomics it uses are destroyed, hence
    // the join before the checks.
    running.store (false);
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    // The last round is 24, which set 24 - 15 = 9; the value must outlive the editor that set it.
    EXPECT_FLOAT_EQ (editor_test::value (processor, ids::depth), 24 % 31 - 15);
}

TEST (EditorInformation, ManualLinkIsASecureAddressOnTheMakersSite)
{
    // Called on the class, so neither an editor nor a processor is needed.
    const auto url = InformationSegment::userManualUrl();
    // The whole text is compared, including the scheme and the part after the hash sign that leads
    // to the manual's section; true keeps the URL's parameters in the text.
    EXPECT_EQ (url.toString (true), "https://tessary.com/product/the-brummel/#user-manual");
}
