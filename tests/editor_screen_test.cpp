// The editor in a real window on an X display, read back from the screen: what a user
// sees, including what only the window system decides (whether a window is opaque, what
// shows beneath it). ctest runs these on a display of their own, with no compositor, so
// that no other test's window covers them.

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX

#include "editor_test_support.h"
#include "screen_capture.h"

#include "editor/image_pipeline.h"
#include "editor/user_settings.h"

#include <algorithm>
#include <cmath>
#include <map>

using namespace editor_test;

namespace
{
// Relative luminance and contrast ratio as the usual readability rules define them.
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

bool same (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The colour most pixels of the area have: a row's body, between its letters.
juce::Colour commonest (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    const auto most = std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; });
    return juce::Colour (most->first);
}

juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = image.getPixelAt (area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (luminance (image.getPixelAt (x, y)) > luminance (best))
                best = image.getPixelAt (x, y);
    return best;
}

struct EditorOnScreen : public EditorFixture
{
    void SetUp() override
    {
        screen_capture::ignoreXErrors();
        EditorFixture::SetUp();
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // As the click on the Presets button does: an open menu closes when the plug-in's
        // window has lost the focus.
        editor->toFront (true);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        deliverPendingMessages();
        closeEditor();
        user_settings::file().deleteFile();
    }

    // The area as the screen shows it once the window has painted it: two readings in a
    // row agree, and differ from what was there before.
    juce::Image settledCapture (juce::Rectangle<int> area, const juce::Image& before)
    {
        juce::Image previous;

        for (int attempt = 0; attempt < 200; ++attempt)
        {
            pumpMessagesFor (50);
            if (auto* peer = editor->getPeer())
                peer->performAnyPendingRepaintsNow();

            auto now = screen_capture::captureScreenArea (area);
            if (previous.isValid() && same (now, previous) && ! same (now, before))
                return now;
            previous = now;
        }

        ADD_FAILURE() << "the screen never settled at " << area.toString();
        return previous;
    }
};
} // namespace

TEST_F (EditorOnScreen, PresetMenuRowsReadAsWellAsOverThePanelAtEverySize)
{
    ASSERT_TRUE (screen_capture::captureScreenArea ({ 0, 0, 1, 1 }).isValid()) << "no X display";
    // Recorded for whoever reads a failure: without a compositor the window system has
    // no translucent windows to offer.
    RecordProperty ("semiTransparentWindows", juce::Desktop::canUseSemiTransparentWindows() ? "yes" : "no");

    // The rows are white over the 60 % grey body, which lies over the panel.
    const auto body = editor_images::panelColour.overlaidWith (juce::Colour (0x99cccccc));
    const double specified = contrast (juce::Colours::white, body);
    ASSERT_GT (specified, 3.0);

    // Away from the menu, so that no row is highlighted.
    screen_capture::movePointerTo ({ 1, 1 });

    for (const int percent : user_settings::windowSizes)
    {
        SCOPED_TRACE (testing::Message() << percent << " %");
        editor->setWindowSize (percent);
        layout();

        auto& segment = editor->presetSegment;
        const auto anchorArea = [&] {
            // Where the menu will open: the anchor's area, before and after.
            const auto s = (float) percent / 100.0f;
            return juce::Rectangle<int> ((int) (79.0f * s), (int) (55.0f * s), (int) (280.0f * s), (int) (224.0f * s)) + editor->getScreenPosition();
        }();
        const auto before = settledCapture (anchorArea, {});
        dump (before, "before_menu_" + juce::String (percent));

        segment.showPresetMenu();
        ASSERT_NE (segment.menuAnchor, nullptr);
        juce::Component::SafePointer<juce::Component> menuWindow (segment.menuAnchor->getChildComponent (0));
        ASSERT_NE (menuWindow, nullptr);
        // The menu is drawn inside the plug-in's own window, not as a window of its own.
        EXPECT_FALSE (menuWindow->isOnDesktop());
        EXPECT_EQ (menuWindow->getPeer(), editor->getPeer());

        const auto shot = settledCapture (anchorArea, before);
        dump (shot, "menu_on_screen_" + juce::String (percent));
        ASSERT_NE (menuWindow, nullptr) << "the menu closed by itself";
        const auto menuArea = menuWindow->getScreenBounds() - anchorArea.getPosition();

        int rows = 0;
        for (const auto& row : segment.menuRows)
        {
            if (row->kind != 2 || ! row->isShowing())
                continue;

            ++rows;
            const auto rowArea = row->getScreenBounds() - anchorArea.getPosition();
            ASSERT_TRUE (menuArea.contains (rowArea)) << row->text;
            const auto behind = commonest (shot, rowArea);
            const auto text = brightest (shot, rowArea);
            const double measured = contrast (text, behind);

            SCOPED_TRACE (testing::Message() << row->text << ": text " << text.toDisplayString (false) << " over "
                                             << behind.toDisplayString (false) << ", " << measured << ":1, specified "
                                             << specified << ":1");
            RecordProperty ((row->text + " at " + juce::String (percent)).toStdString(), juce::String (measured, 2).toStdString());
            EXPECT_GE (measured, specified - 0.1);
        }
        EXPECT_EQ (rows, 6); // the five presets and Tooltips

        juce::PopupMenu::dismissAllActiveMenus();
        deliverPendingMessages();
    }
}

#endif
