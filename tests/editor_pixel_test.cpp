/*
 * Renders the editor window and judges it by the colour of chosen pixels, so a wrong angle, offset
 * or layer order shows up even where the state behind it is right. A test first sets its input,
 * either a parameter through setFromHost or levels written into the processor's meter, and then
 * takes a fresh image from layout(). Written levels reach the bars only through timerCallback(),
 * which therefore has to run between the write and the render. Fixed coordinates are window pixels
 * at 100 percent size; the silent bar test scales its own. The EditorImages tests exercise the
 * image loading and drawing functions without a window.
 */
#include "editor_test_support.h"

#include "editor/image_pipeline.h"
#include "editor/user_settings.h"

#include "plugin/parameters.h"

#include <BinaryData.h>

#include <cmath>

using namespace editor_test;
namespace ids = parameter_ids;

namespace
{
// Where a picture decides the behaviour, check chosen pixels of the rendered window. The
// artwork is part of the product: an image not embedded fails the checks that need it.
bool embedded (const char* resource)
{
    // The lookup needs somewhere to write the size, but only the returned pointer matters here: it
    // is null for a name that is not in the binary data.
    int size = 0;
    return BinaryData::getNamedResource (resource, size) != nullptr;
}

// The bare panel face is about (60, 60, 67), and 3 either way per channel allows for slight
// shading. The channels are promoted to int before the subtraction, so a darker pixel gives a
// negative difference rather than wrapping.
bool isPanel (juce::Colour c)
{
    return std::abs (c.getRed() - 60) <= 3 && std::abs (c.getGreen() - 60) <= 3 && std::abs (c.getBlue() - 67) <= 3;
}

// Red has to lead blue by more than 80, which rules out greys and whites however bright. With red
// above 150 a pixel can never pass isPanel as well, where red ends at 63.
bool isOrange (juce::Colour c)
{
    return c.getRed() > 150 && c.getRed() > c.getBlue() + 80 && c.getGreen() < c.getRed();
}

// A point at radius r and rotary angle a (radians clockwise from twelve o'clock).
juce::Point<int> polar (double cx, double cy, double r, double a)
{
    // Image y grows downwards, so the cosine is subtracted to put angle 0 at the top. For the EQ
    // band, centre (358.2, 240) with radius 275 at 90 degrees gives (633, 240), directly to the
    // right.
    return { juce::roundToInt (cx + r * std::sin (a)), juce::roundToInt (cy - r * std::cos (a)) };
}

using EditorPixels = EditorFixture;
} // namespace

TEST_F (EditorPixels, DepthArcEndsAtTheValue)
{
    ASSERT_TRUE (embedded ("Depth_ring_png"));

    // Knob centre in the window: segment (205, 83), knob (20, 20), centre (135.5, 135.5).
    const double cx = 360.5, cy = 238.5, r = 112.0;
    const double deg = juce::MathConstants<double>::pi / 180.0;

    struct Case
    {
        float depth;
        double angleDeg;
        bool lit;
    };
    // Each depth is sampled on both sides of where its arc should end. At 0 the arc stops near
    // twelve o'clock, so -20 degrees is lit and 20 is not; at -15 none of the four angles is lit,
    // and at 15 even 135 degrees is.
    const Case cases[] = {
        { -15.0f, -130.0, false },
        { -15.0f, -90.0, false },
        { -15.0f, 0.0, false },
        { -15.0f, 130.0, false },
        { 0.0f, -130.0, true },
        { 0.0f, -20.0, true },
        { 0.0f, 20.0, false },
        { 0.0f, 130.0, false },
        { 15.0f, -130.0, true },
        { 15.0f, 0.0, true },
        { 15.0f, 90.0, true },
        { 15.0f, 135.0, true },
    };

    for (const auto& c : cases)
    {
        setFromHost (processor, ids::depth, c.depth);
        const auto image = layout();
        dump (image, "depth_" + juce::String (c.depth));

        const auto p = polar (cx, cy, r, c.angleDeg * deg);
        const auto colour = image.getPixelAt (p.x, p.y);
        SCOPED_TRACE (testing::Message() << "depth " << c.depth << " at " << c.angleDeg << " deg: " << colour.toDisplayString (true));
        // The two checks together demand one clear answer. A pixel that is neither orange nor
        // panel, such as a blended edge or a stray layer, fails one of them whichever result the
        // case expects.
        EXPECT_EQ (isOrange (colour), c.lit);
        EXPECT_EQ (isPanel (colour), ! c.lit);
    }
}

TEST_F (EditorPixels, DepthEqBandFillsUpToTheValueAndEmptiesWhenOff)
{
    ASSERT_TRUE (embedded ("EQ_arc_orange_png"));

    // The band's circle in window coordinates: knob at (540, 70), centre (-181.8, 170) in it.
    const double cx = 540.0 - 181.8, cy = 70.0 + 170.0, r = 275.0;
    const double deg = juce::MathConstants<double>::pi / 180.0;

    struct Case
    {
        float depthEq;
        bool on;
        double angleDeg;
        bool lit;
    };
    // The band fills upwards, so its angle falls as the value grows: 112 degrees lies at y 343 and
    // 66 at y 128. At 2.5 the end falls between 108 degrees, lit at y 325, and 80, unlit at y 192.
    // The off rows keep the value 4.0, which lights all three angles when on, so only the switch
    // can explain their dark result.
    const Case cases[] = {
        { 1.0f, true, 112.0, false },
        { 1.0f, true, 90.0, false },
        { 1.0f, true, 66.0, false },
        { 4.0f, true, 112.0, true },
        { 4.0f, true, 90.0, true },
        { 4.0f, true, 66.0, true },
        { 2.5f, true, 108.0, true },
        { 2.5f, true, 80.0, false },
        { 4.0f, false, 112.0, false },
        { 4.0f, false, 90.0, false },
        { 4.0f, false, 66.0, false },
    };

    for (const auto& c : cases)
    {
        setFromHost (processor, ids::depthEq, c.depthEq);
        // Both parameters are set for each case because the processor keeps its state from one
        // case to the next.
        setFromHost (processor, ids::depthEqSwitch, c.on ? 1.0f : 0.0f);
        const auto image = layout();
        dump (image, "eq_" + juce::String (c.depthEq) + (c.on ? "_on" : "_off"));

        const auto p = polar (cx, cy, r, c.angleDeg * deg);
        const auto colour = image.getPixelAt (p.x, p.y);
        SCOPED_TRACE (testing::Message() << "depth EQ " << c.depthEq << (c.on ? " on" : " off") << " at " << c.angleDeg
                                         << " deg: " << colour.toDisplayString (true));
        EXPECT_EQ (isOrange (colour), c.lit);
        EXPECT_EQ (isPanel (colour), ! c.lit);
    }
}

TEST_F (EditorPixels, LevelBarsShowTheMeteredLevel)
{
    ASSERT_TRUE (embedded ("IO_bar_png"));

    // The levels are normally the processor's to write; the cast lets the test take its place.
    // Four entries are needed, two for the input and two for the output, as the loops below write
    // indices 0 to 3.
    auto& levels = const_cast<MeterLevels&> (processor.getMeterLevels());
    levels.resize (4);
    auto& meter = editor->ioSegment.volumeMeter;

    // Bar columns in the window: segment x 38 plus 26, 32, 103, 109; lit from y 97 down to 403.
    const int columns[] = { 66, 72, 143, 149 };

    struct Case
    {
        float level;
        int y;
        bool lit;
    };
    // Rising levels only, so that each shows at once without the fall limit. The gain
    // thumbs cover y 224 to 280 at 0 dB gain.
    const Case cases[] = { { -60.0f, 110, false }, { -60.0f, 160, false }, { -60.0f, 395, false }, { -30.0f, 200, false }, { -30.0f, 300, true }, { 0.0f, 110, true }, { 0.0f, 160, true }, { 0.0f, 395, true } };

    for (const auto& c : cases)
    {
        for (int i = 0; i < 4; ++i)
            levels.set (i, c.level);

        // Called by hand so that the new levels are taken over now, not whenever the meter's timer
        // next fires. At -30 dB the top of the bar must then lie between y 200 and y 300, two
        // points that both stay clear of the thumb.
        meter.timerCallback();
        const auto image = layout();
        dump (image, "bars_" + juce::String (c.level));

        for (int x : columns)
        {
            const auto colour = image.getPixelAt (x, c.y);
            SCOPED_TRACE (testing::Message() << c.level << " dB at (" << x << ", " << c.y << "): " << colour.toDisplayString (true));
            EXPECT_EQ (isPanel (colour), ! c.lit);
            EXPECT_EQ (isOrange (colour), c.lit);
        }
    }
}

// Scans whole bar columns instead of single points, because at some scales a sliver of the lit
// picture could show at an edge that a few samples would miss.
TEST_F (EditorPixels, SilentLevelBarsShowNothingLitAtEverySize)
{
    ASSERT_TRUE (embedded ("IO_bar_png"));

    auto& levels = const_cast<MeterLevels&> (processor.getMeterLevels());
    levels.resize (4);
    auto& segment = editor->ioSegment;
    auto& meter = segment.volumeMeter;

    for (const int percent : user_settings::windowSizes)
    {
        editor->setWindowSize (percent);
        for (int i = 0; i < 4; ++i)
            levels.set (i, VolumeMeter::floorDb);
        meter.timerCallback();
        const auto image = layout();
        dump (image, "silent_bars_" + juce::String (percent));

        // Layout constants are for 100 percent and are multiplied by this factor, while the one
        // pixel margin beside a bar is not. At 200 percent the searched column is 4 * 2 + 2 = 10
        // pixels wide and 618 high.
        const float s = (float) percent / 100.0f;
        for (int bar = 0; bar < 4; ++bar)
        {
            // The bar's column with a pixel to either side, from its top to its bottom, but
            // not where the gain thumb covers it.
            const auto& slider = bar < 2 ? segment.inputSlider : segment.outputSlider;
            // The slider reports the position relative to itself, so its own y is added to get a
            // position in the segment, the space that both rectangles below start from.
            const auto thumbY = (float) slider.getY() + (float) slider.getPositionOfValue (slider.getValue());
            // Rounding outwards to whole pixels keeps partly covered edge pixels in the search
            // when the scale gives fractional bounds.
            const auto column = editor->getLocalArea (&segment, juce::Rectangle<float> (VolumeMeter::barX[bar] * s - 1.0f, VolumeMeter::barTop * s,
                                                                                        4.0f * s + 2.0f, 309.0f * s)
                                                                    .getSmallestIntegerContainer());
            // Leaves out 30 scaled pixels above and below the thumb's centre, across the segment's
            // width, since the thumb's own colours could otherwise count as lit.
            const auto thumb = editor->getLocalArea (&segment, juce::Rectangle<float> (0.0f, thumbY - 30.0f * s, 150.0f * s, 60.0f * s)
                                                                   .getSmallestIntegerContainer());

            int lit = 0;
            juce::String first;
            for (int y = column.getY(); y < column.getBottom(); ++y)
                for (int x = column.getX(); x < column.getRight(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    // The panel is bluish; any warm tint is the bar showing through.
                    if (! thumb.contains (x, y) && c.getRed() > c.getBlue() + 12)
                    {
                        // Hits are counted rather than asserted one by one, so a bar gives a
                        // single failure that names its first offending pixel. On the plain panel
                        // red is 7 below blue, so a pixel must shift by 19 towards red to get
                        // here.
                        if (lit++ == 0)
                            first = juce::Point<int> (x, y).toString() + " " + c.toDisplayString (false);
                    }
                }

            EXPECT_EQ (lit, 0) << percent << " %, bar " << bar << ", first at " << first;
        }
    }
    // Keeps settings stored during this test from reaching later ones. The size checks above are
    // expectations, which do not leave the test, so this line still runs when they fail.
    user_settings::file().deleteFile();
}

TEST_F (EditorPixels, BypassDimsTheWholeWindowButLeavesItVisible)
{
    ASSERT_TRUE (embedded ("BypassCover1_png"));

    // Taken before bypass is switched on, as the reference for the same points afterwards.
    const auto normal = layout();
    setFromHost (processor, ids::bypass, 1.0f);
    const auto bypassed = layout();
    dump (bypassed, "bypassed");

    // Points on the Depth ring, the panel face and a level slot: all darker, none black.
    const juce::Point<int> points[] = { { 250, 200 }, { 300, 450 }, { 66, 380 }, { 690, 240 } };

    for (auto p : points)
    {
        const auto before = normal.getPixelAt (p.x, p.y).getPerceivedBrightness();
        const auto after = bypassed.getPixelAt (p.x, p.y).getPerceivedBrightness();
        // The comparison is strict, so each point must have some brightness in the normal window:
        // a black one would compare 0 with 0 and fail.
        EXPECT_LT (after, before * 0.5f) << p.toString();
        EXPECT_GT (after, 0.0f) << p.toString();
    }
}

TEST_F (EditorPixels, InformationPanelOpensInTheMiddle)
{
    ASSERT_TRUE (embedded ("InfoBg_png"));

    const auto closed = layout();
    // The notification matters: without it the button would change its state but its listeners
    // would not hear of it.
    editor->informationSegment.infoButton.setToggleState (true, juce::sendNotification);
    const auto open = layout();
    dump (open, "information");

    // Inside the panel the window changes; outside it stays as it was.
    int changedInside = 0;
    // Samples 12 points along one row, x 240 to 460. At least 9 must differ, which leaves room for
    // a few where panel and window happen to share a colour.
    for (int x = 240; x < 480; x += 20)
        if (open.getPixelAt (x, 200) != closed.getPixelAt (x, 200))
            ++changedInside;

    EXPECT_GT (changedInside, 8);
    EXPECT_EQ (open.getPixelAt (100, 300), closed.getPixelAt (100, 300));
    EXPECT_EQ (open.getPixelAt (600, 60), closed.getPixelAt (600, 60));
}

TEST_F (EditorPixels, OverLevelReadoutShowsAboveItsSliderUntilClicked)
{
    auto& levels = const_cast<MeterLevels&> (processor.getMeterLevels());
    levels.resize (4);
    auto& meter = editor->ioSegment.volumeMeter;

    // Readout areas in the window: the meter's (-4, 0, 69, 23) and (73, 0, 69, 23) at (38, 57).
    const auto redPixels = [] (const juce::Image& image, int left) {
        int n = 0;
        for (int y = 57; y < 80; ++y)
            for (int x = left; x < left + 69; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                n += (c.getRed() > 180 && c.getGreen() < 80 && c.getBlue() < 80) ? 1 : 0;
            }
        return n;
    };

    for (int i = 0; i < 4; ++i)
        levels.set (i, -20.0f);
    // Channel 3 belongs to the output pair, so only the right readout, starting at x 38 + 73 =
    // 111, may turn red; the left one at 38 - 4 = 34 stays empty.
    levels.set (3, 3.09f);
    meter.timerCallback();
    auto image = layout();
    dump (image, "over_level");

    EXPECT_EQ (redPixels (image, 34), 0);
    EXPECT_GT (redPixels (image, 111), 10);

    // The level drops before the click: the meter's own timer keeps running meanwhile.
    levels.set (3, -20.0f);
    // triggerClick only posts the click, so the messages have to be delivered before the meter is
    // read again. The tick after it sees -20 dB; with 3.09 dB still in place it would bring the
    // readout straight back.
    meter.outputPeakButton.triggerClick();
    deliverPendingMessages();
    meter.timerCallback();
    image = layout();
    EXPECT_EQ (redPixels (image, 111), 0);
}

TEST (EditorImages, CatalogueImagesLoadAtHalfTheirStoredSize)
{
    const struct
    {
        const char* resource;
        int width;
        int height;
    } catalogue[] = {
        { "background1_png", 2892, 1932 },
        { "IO_icon_png", 226, 226 },
        { "IO_bar_png", 16, 1226 },
        { "IO_link_on_png", 146, 196 },
        { "IO_link_off_png", 130, 180 },
        { "Depth_ring_png", 1084, 1084 },
        { "Depth_cap_png", 825, 825 },
        { "EQ_arc_orange_png", 2420, 2372 },
        { "EQ_btn_on_png", 290, 290 },
        { "EQ_btn_off_png", 258, 258 },
        { "bypass1_png", 312, 146 },
        { "bypass_down1_png", 220, 54 },
        { "BypassCover1_png", 2880, 1920 },
        { "presetBtn1_png", 312, 146 },
        { "presetBtn_down1_png", 220, 54 },
        { "InfoBg_png", 1078, 720 },
        { "QX_logo_png", 715, 123 },
        { "QX_logo_down_png", 723, 131 },
    };

    for (const auto& c : catalogue)
    {
        EXPECT_TRUE (embedded (c.resource)) << c.resource << " is not embedded";
        // The failure is already recorded, so the loop goes on and one run reports each absent or
        // wrongly sized image.
        if (! embedded (c.resource))
            continue;
        const auto image = editor_images::loadHalved (c.resource);
        // Integer division rounds odd sizes down: Depth_cap_png at 825 must load 412 wide, and
        // QX_logo_png at 715 by 123 must load as 357 by 61.
        EXPECT_EQ (image.getWidth(), c.width / 2) << c.resource;
        EXPECT_EQ (image.getHeight(), c.height / 2) << c.resource;
    }
}

TEST (EditorImages, AMissingImageIsEmptyAndDrawsNothing)
{
    const auto image = editor_images::loadHalved ("not_in_the_catalogue_png");
    EXPECT_FALSE (image.isValid());

    // The canvas starts fully transparent, so alpha 0 in its centre after both draw calls shows
    // that neither painted there.
    juce::Image canvas (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (canvas);
    editor_images::drawCentred (g, image, 20, 20, 1.0f);
    editor_images::drawStretched (g, image, 0, 0, 20, 20);
    EXPECT_EQ (canvas.getPixelAt (10, 10).getAlpha(), 0);
}

TEST_F (EditorPixels, SwitchesShowTheirParameterState)
{
    ASSERT_TRUE (embedded ("IO_link_on_png"));
    ASSERT_TRUE (embedded ("EQ_btn_on_png"));

    // Counts either warm or white pixels in an area. No pixel can be both: white needs blue above
    // 200, and warm would then need red above 270, beyond the 8-bit range.
    const auto count = [] (const juce::Image& image, juce::Rectangle<int> area, bool warm) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const bool isWarm = c.getRed() > 170 && c.getRed() > c.getBlue() + 70;
                const bool isWhite = c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
                n += (warm ? isWarm : isWhite) ? 1 : 0;
            }
        return n;
    };

    struct Case
    {
        const char* id;
        juce::Rectangle<int> area; // the switch in the window
    };
    const Case cases[] = { { ids::ioLinkSwitch, { 91, 217, 35, 47 } }, { ids::depthEqSwitch, { 545, 380, 64, 64 } } };

    for (const auto& c : cases)
    {
        // Off follows on for the same switch, so the second image also shows that the marks of the
        // first are gone.
        for (const bool on : { true, false })
        {
            SCOPED_TRACE (testing::Message() << c.id << (on ? " on" : " off"));
            setFromHost (processor, c.id, on ? 1.0f : 0.0f);
            const auto image = layout();

            // On: coloured marks and no white ones; off: white marks and no coloured ones.
            EXPECT_GT (count (image, c.area, on), 10);
            // Up to two pixels of the wrong kind are tolerated, while more than ten of the right
            // kind are required, so a few odd edge pixels do not decide the result.
            EXPECT_LT (count (image, c.area, ! on), 3);
        }
    }
}
