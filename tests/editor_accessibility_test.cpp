// What a screen reader finds in the editor, through the framework's accessibility
// handlers (the same on every platform; Windows hands them to UI Automation): each
// control's title, role, value, help and actions, and that a value set there reaches
// the host as a user's move. The handlers exist only for a window on the desktop, so
// these run on a display (xvfb-run).
#include "editor_test_support.h"
#include "editor/user_settings.h"
#include "plugin/parameters.h"

#if JUCE_LINUX
#include "screen_capture.h"
#endif

#include <functional>

using namespace editor_test;
namespace ids = parameter_ids;

namespace
{
using Role = juce::AccessibilityRole;
using Action = juce::AccessibilityActionType;

// Puts the editor on the desktop for the length of one test and offers short ways to a control's
// handler and its spoken value. The base SetUp runs before the editor is touched, and pending
// messages are delivered last, so a test starts with a settled window.
struct EditorAccessibility : public EditorFixture
{
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing display is
        // reported once instead of as a string of null handlers.
        ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
            << "no display: the editor tests run under xvfb-run";
#if JUCE_LINUX
        screen_capture::ignoreXErrors();
#endif
        EditorFixture::SetUp();
        editor->addToDesktop (0);
        editor->setVisible (true);
        deliverPendingMessages();
    }

    // A size chosen in the menu is remembered for every new window, the next test's too.
    void TearDown() override
    {
        EditorFixture::TearDown();
        // Deleted after the base teardown, so that a settings file written while the editor closes
        // would go too.
        user_settings::file().deleteFile();
    }

    // For controls that are meant to have a handler. Components that must not have one are checked
    // through getAccessibilityHandler() directly, because there null is the right answer.
    juce::AccessibilityHandler& handlerOf (juce::Component& c)
    {
        auto* handler = c.getAccessibilityHandler();
        EXPECT_NE (handler, nullptr);
        return *handler;
    }

    // A handler without a value interface gives the marker "(no value)", so a table row can expect
    // the absence of a value with the same string comparison as a value.
    juce::String valueOf (juce::Component& c)
    {
        auto* value = handlerOf (c).getValueInterface();
        return value != nullptr ? value->getCurrentValueAsString() : juce::String ("(no value)");
    }
};

// Counts the host's begin and end of gestures on one parameter.
struct GestureCounter : public juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so the parameter must outlive the counter, and
    // only gestures made within the counter's scope are counted.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    // The conditional picks the field to increment: begins when a gesture starts, ends when it
    // finishes.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0;
    int ends = 0;
};
} // namespace

// Sets a known state first, then walks a table that holds the complete expected announcement of
// each control. A new control needs a row here to be covered.
TEST_F (EditorAccessibility, EveryControlAndReadoutHasTitleRoleValueHelpAndActions)
{
    setFromHost (processor, ids::inputGain, -3.5f);
    setFromHost (processor, ids::outputGain, 12.0f);
    // The link goes on after both gains are set, so the gains expected below don't depend on how
    // it treats a change from the host.
    setFromHost (processor, ids::ioLinkSwitch, 1.0f);
    setFromHost (processor, ids::depth, 7.0f);
    setFromHost (processor, ids::depthEq, 2.5f);
    setFromHost (processor, ids::depthEqSwitch, 0.0f);
    auto& meter = editor->ioSegment.volumeMeter;
    // Written straight into the meter, so no audio has to run. The extra decimals test the
    // rounding: 3.09 must read "3.1 dB" and -12.34 must read "-12.3 dB". The entries left alone
    // must read "None" or "Below -60 dB".
    meter.overPeak[0] = 3.09f;
    meter.displayLevel[1] = -12.34f;
    deliverPendingMessages();
    layout();

    auto& io = editor->ioSegment;
    auto& info = editor->informationSegment;
    struct Case
    {
        juce::Component& control;
        const char* title;
        Role role;
        const char* value; // nullptr: none
        std::vector<Action> actions;
    };
    // Sliders and readouts of text offer no action. Toggle buttons must answer to both press and
    // toggle, since a screen reader may use either.
    const std::vector<Action> none, press { Action::press }, toggle { Action::press, Action::toggle };
    const Case cases[] = {
        { io.inputSlider, "Input Gain", Role::slider, "-3.5 dB", none },
        { io.outputSlider, "Output Gain", Role::slider, "12.0 dB", none },
        { io.linkButton, "IO Link Switch", Role::toggleButton, "On", toggle },
        { editor->depthSegment.depthSlider, "Depth", Role::slider, "7.0", none },
        { editor->depthSegment.valueLabel, "Depth Value", Role::staticText, "7.0", none },
        { editor->eqSegment.eqSlider, "Depth EQ", Role::slider, "2.5", none },
        { editor->eqSegment.eqButton, "Depth EQ Switch", Role::toggleButton, "Off", toggle },
        { editor->bypassSegment.bypassButton, "Bypass", Role::toggleButton, "Off", toggle },
        { editor->presetSegment.presetButton, "Presets", Role::button, nullptr, { Action::press, Action::showMenu } },
        { info.infoButton, "Information", Role::toggleButton, "Closed", toggle },
        { info.manualLink, "Manual", Role::hyperlink, nullptr, press },
        { meter.levelBars[0], "Input Level Left", Role::staticText, "Below -60 dB", none },
        { meter.levelBars[1], "Input Level Right", Role::staticText, "-12.3 dB", none },
        { meter.levelBars[2], "Output Level Left", Role::staticText, "Below -60 dB", none },
        { meter.levelBars[3], "Output Level Right", Role::staticText, "Below -60 dB", none },
        { meter.inputPeakButton, "Input Over Level", Role::button, "3.1 dB", press },
        { meter.outputPeakButton, "Output Over Level", Role::button, "None", press },
    };
    // Checked one by one against each row, so an action that a control offers beyond its list
    // fails just as a missing one does.
    const Action allActions[] = { Action::press, Action::toggle, Action::focus, Action::showMenu };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto& handler = handlerOf (c.control);
        EXPECT_EQ (handler.getTitle(), c.title);
        EXPECT_EQ (handler.getRole(), c.role);
        // With the component name empty, the title found above can't have come from it.
        EXPECT_TRUE (c.control.getName().isEmpty());
        // A sentence of its own, not the title again.
        EXPECT_GT (handler.getHelp().length(), 15);
        EXPECT_FALSE (handler.getHelp().contains (c.title));
        EXPECT_EQ (valueOf (c.control), juce::String (c.value != nullptr ? c.value : "(no value)"));

        for (const auto action : allActions)
        {
            const bool expected = std::find (c.actions.begin(), c.actions.end(), action) != c.actions.end();
            EXPECT_EQ (handler.getActions().contains (action), expected) << "action " << (int) action;
        }
        // Holds in both directions: toggle buttons must report a checkable state, and the other
        // roles must not, the Presets button among them.
        EXPECT_EQ (handler.getCurrentState().isCheckable(), c.role == Role::toggleButton);
    }

    // The panel's text is read with the information button's value once it is open.
    info.infoButton.setToggleState (true, juce::sendNotification);
    // The version macro is a string literal joined on at compile time, so the expected text
    // follows the build's version.
    EXPECT_EQ (valueOf (info.infoButton), "Open: The Brummel, Version " JucePlugin_VersionString);

    // Click targets that stand for another control or for none are not announced.
    for (juce::Component* target : { (juce::Component*) &editor->backgroundButton, (juce::Component*) &editor->eqSegment.enableCover,
                                     (juce::Component*) &info.panelBlocker })
        EXPECT_EQ (target->getAccessibilityHandler(), nullptr);
}

// Changes values through the accessibility interface and checks three things: the parameter the
// host sees, the value read back from the control, and the gesture around the change.
TEST_F (EditorAccessibility, AValueSetByAScreenReaderReachesTheHostAsAUsersMove)
{
    struct Case
    {
        juce::Component& control;
        const char* id;
        double set;
        // When this is given, set is ignored. The output gain row uses it to show that a typed
        // "-6.25 dB", unit included, is understood.
        const char* text; // set as text instead, when given
        float expected;
    };
    const Case cases[] = {
        { editor->ioSegment.inputSlider, ids::inputGain, 4.5, nullptr, 4.5f },
        { editor->ioSegment.outputSlider, ids::outputGain, 0.0, "-6.25 dB", -6.25f },
        { editor->depthSegment.depthSlider, ids::depth, -9.3, nullptr, -9.3f },
        { editor->eqSegment.eqSlider, ids::depthEq, 3.2, nullptr, 3.2f },
        { editor->eqSegment.eqSlider, ids::depthEq, 40.0, nullptr, 4.0f }, // limited to the range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Created anew for each row and before the change, so the counts start at zero even for
        // the Depth EQ slider, which appears twice.
        GestureCounter gestures (parameter (processor, c.id));
        auto* control = handlerOf (c.control).getValueInterface();
        ASSERT_NE (control, nullptr);
        EXPECT_FALSE (control->isReadOnly());

        if (c.text != nullptr)
            control->setValueAsString (c.text);
        else
            control->setValue (c.set);
        deliverPendingMessages();

        EXPECT_NEAR (value (processor, c.id), c.expected, 1.0e-4f);
        EXPECT_NEAR (control->getCurrentValue(), c.expected, 1.0e-4);
        // Exactly one begin and one end: the host must see a single complete move, neither a bare
        // value change nor a gesture left open.
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }

    // With the link on, the other gain follows by the opposite amount, as under the mouse.
    setFromHost (processor, ids::inputGain, 0.0f);
    // The table left the gains at 4.5 and -6.25. Both return to 0 before the link comes on, so the
    // linked moves start from equal values.
    setFromHost (processor, ids::outputGain, 0.0f);
    setFromHost (processor, ids::ioLinkSwitch, 1.0f);
    deliverPendingMessages();
    handlerOf (editor->ioSegment.inputSlider).getValueInterface()->setValue (3.0);
    deliverPendingMessages();
    EXPECT_FLOAT_EQ (value (processor, ids::inputGain), 3.0f);
    EXPECT_FLOAT_EQ (value (processor, ids::outputGain), -3.0f);
    // Checks the link from the other side. The output goes from -3 to -5, a change of -2, so the
    // input must go from 3 to 5.
    handlerOf (editor->ioSegment.outputSlider).getValueInterface()->setValue (-5.0);
    deliverPendingMessages();
    EXPECT_FLOAT_EQ (value (processor, ids::outputGain), -5.0f);
    EXPECT_FLOAT_EQ (value (processor, ids::inputGain), 5.0f);
}

// Invokes an action on each control and looks for its effect in the parameter or the component's
// state. Each row needs an effect that is not yet there when its turn comes.
TEST_F (EditorAccessibility, ActionsDoWhatAClickDoes)
{
    auto& meter = editor->ioSegment.volumeMeter;
    // Gives the output readout an over level to clear. Without it the readout's row would count as
    // done before the press.
    meter.overPeak[1] = 2.0f;

    struct Case
    {
        const char* what;
        juce::Component& control;
        Action action;
        // Evaluated twice, before and after the action, so it reads the live state through
        // references instead of keeping a copy.
        std::function<bool()> done;
    };
    const Case cases[] = {
        { "link", editor->ioSegment.linkButton, Action::toggle, [&] { return value (processor, ids::ioLinkSwitch) > 0.5f; } },
        { "EQ switch", editor->eqSegment.eqButton, Action::press, [&] { return value (processor, ids::depthEqSwitch) < 0.5f; } },
        { "readout", meter.outputPeakButton, Action::press, [&] { return meter.overPeak[1] <= 0.0f; } },
        { "information", editor->informationSegment.infoButton, Action::toggle,
          [&] { return editor->informationSegment.infoButton.getToggleState(); } },
        { "bypass", editor->bypassSegment.bypassButton, Action::press, [&] { return value (processor, ids::bypass) > 0.5f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Proves that the action made the change. The EQ switch, for instance, must start on, as
        // its row waits for it to go off.
        EXPECT_FALSE (c.done());
        // invoke() returns false when the handler has no such action, which tells a missing action
        // from one without effect.
        EXPECT_TRUE (handlerOf (c.control).getActions().invoke (c.action));
        deliverPendingMessages();
        EXPECT_TRUE (c.done());
    }
}

// Opens the preset menu and then its Size submenu through accessibility actions, reading the rows
// on screen at each stage. Messages are delivered after each opening, before the rows are looked
// up.
TEST_F (EditorAccessibility, TheMenuReadsItsRowsTheSizesAndTheTicks)
{
    // Set before the menu opens, so that the tick has a known place: the 150% row at the end of
    // the test.
    editor->setWindowSize (150);
    layout();
    EXPECT_TRUE (handlerOf (editor->presetSegment.presetButton).getActions().invoke (Action::showMenu));
    deliverPendingMessages();
    ASSERT_NE (editor->presetSegment.menuAnchor, nullptr);

    // Every row that can be chosen is a menu item with its text; the spacers are not read.
    const auto itemHandler = [] (PresetCustomComponent& row) -> juce::AccessibilityHandler* {
        // The row itself is not the menu item. The climb through its parents finds the nearest one
        // announced as such, and gives null for a row that has none, such as a spacer.
        for (auto* c = row.getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (auto* h = c->getAccessibilityHandler(); h != nullptr && h->getRole() == Role::menuItem)
                return h;
        return nullptr;
    };

    juce::StringArray titles;
    juce::AccessibilityHandler* sizeItem = nullptr;
    // isShowing() keeps to the rows now on screen. The same menuRows list yields the size rows
    // further down, once their submenu is open.
    for (auto& row : editor->presetSegment.menuRows)
        if (row->isShowing())
            if (auto* h = itemHandler (*row); h != nullptr && row->kind != 1 && row->kind != 3 && row->kind != 4)
                titles.add (h->getTitle());

    // Size is looked up by its title among the open menu's own components, not through menuRows,
    // and so is not in the list of titles below.
    for (auto* c : editor->presetSegment.menuAnchor->getChildComponent (0)->getChildren())
        if (auto* h = c->getAccessibilityHandler(); h != nullptr && h->getTitle() == "Size")
            sizeItem = h;

    EXPECT_EQ (titles.joinIntoString (","), "Default,Front Kick,Front Vocal,Front Air,More Color,Tooltips");
    ASSERT_NE (sizeItem, nullptr);
    // The expandable state is what tells a listener that this row leads to a submenu.
    EXPECT_TRUE (sizeItem->getCurrentState().isExpandable());
    EXPECT_TRUE (sizeItem->getActions().invoke (Action::showMenu));
    deliverPendingMessages();

    juce::StringArray sizes, ticked;
    // The percent sign picks out the size rows, as the rows of the main menu may still be showing.
    for (auto& row : editor->presetSegment.menuRows)
        if (row->isShowing() && row->text.endsWith ("%"))
            if (auto* h = itemHandler (*row))
            {
                sizes.add (h->getTitle());
                if (h->getCurrentState().isChecked())
                    ticked.add (h->getTitle());
            }
    EXPECT_EQ (sizes.joinIntoString (","), "100%,125%,150%,175%,200%");
    // A single entry: the current size is ticked and the other four are not.
    EXPECT_EQ (ticked.joinIntoString (","), "150%");

    // The menu is closed and its messages delivered while the editor still exists, so nothing of
    // it is left open when the fixture is torn down.
    juce::PopupMenu::dismissAllActiveMenus();
    deliverPendingMessages();
}
