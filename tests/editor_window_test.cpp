// The editor as a host shows it: in a window of its own on the display (run under
// xvfb-run), opened and closed again. Only a component on screen hears of its children
// going, so closing one that is showing is what a host's close button does and what
// the off-screen editor tests never do; the sanitizer tree reports any member touched
// after its destructor ran.
#include "editor_test_support.h"
#include "plugin/parameters.h"

#if JUCE_LINUX
#include "screen_capture.h"
#endif

using namespace editor_test;
namespace ids = parameter_ids;

TEST (EditorShown, AnEditorOnScreenClosesWithoutTouchingWhatItHasDestroyed)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
        << "no display: the editor tests run under xvfb-run";

#if JUCE_LINUX
    // No window manager runs on the virtual display: X errors are taken in the stride,
    // as a host's toolkit does.
    screen_capture::ignoreXErrors();
#endif

    VelariAudioProcessor processor;
    setFromHost (processor, ids::depth, -6.0f);

    // As it is closed: left alone, and with the preset menu open.
    for (const bool menuOpen : { false, true })
    {
        SCOPED_TRACE (menuOpen ? "menu open" : "menu closed");
        OpenEditor<VelariAudioProcessorEditor> editor (
            dynamic_cast<VelariAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);

        editor->addToDesktop (0);
        editor->setVisible (true);
        deliverPendingMessages();
        ASSERT_TRUE (editor->isShowing());
        ASSERT_TRUE (editor->presetSegment.isShowing());

        if (menuOpen)
        {
            editor->presetSegment.showPresetMenu();
            deliverPendingMessages();
        }

        editor.reset();
        deliverPendingMessages();

        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        EXPECT_FLOAT_EQ (value (processor, ids::depth), -6.0f);
        EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    }
}
