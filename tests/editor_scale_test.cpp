/*
 * Drives the editor through the offered window sizes and several host scale factors, and compares
 * bounds, fonts and images with the 720 by 480 layout multiplied by the scale. The EditorScale
 * tests work on the editor held by their fixture, which afterwards closes it and deletes the
 * settings file, because setWindowSize writes a file that later editors read. Two tests do without
 * the fixture: one runs audio on a second thread while editors open and resize, the other measures
 * text against its boxes without opening a window.
 */
#include "editor_test_support.h"

#include "allocation_counter.h"
#include "editor/image_pipeline.h"
#include "editor/user_settings.h"
#include "plugin/parameters.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

// The window at the sizes the user chooses and the host's scale factor: every part
// follows the one scale, no image is drawn larger than its own pixels, the choice is
// remembered for new windows, and none of it touches the sound.

using namespace editor_test;

namespace
{
using Rect = juce::Rectangle<int>;

// Cuts off the fraction as the expected layout does, it does not round: a height of 23 at scale
// 1.25 is 28.75 and becomes 28. Position and size are cut separately, so an expected right edge
// can differ from the scaled right edge by a pixel.
int times (float v, float s)
{
    return (int) (v * s);
}

// Each held image against the largest size it is drawn at, for the editor's scale.
void expectNoImageMagnified (VelariAudioProcessorEditor& e, const juce::String& where)
{
    const float s = e.scale;
    // Sizes are the drawn sizes at scale 1. The images are held by reference, so the table must
    // not outlive the editor or a change of its images.
    const struct
    {
        const char* name;
        const juce::Image& image;
        int drawnWidth, drawnHeight;
    } drawn[] = {
        { "background", e.backgroundImage, times (720.0f, s), times (480.0f, s) },
        { "ring", e.depthSegment.depthLookAndFeel.ringImage, times (271.0f, s), times (271.0f, s) },
        { "cap", e.depthSegment.depthLookAndFeel.capImage, times (204.0f, s), times (204.0f, s) },
        { "arc", e.eqSegment.eqLookAndFeel.arcImage, times (602.0f, s), times (593.0f, s) },
        { "thumb", e.ioSegment.sliderLookAndFeel.thumbImage, times (56.0f, s), times (56.0f, s) },
    };

    for (const auto& d : drawn)
    {
        // These are EXPECT checks, so one bad image does not hide the results for the others. An
        // invalid image has width and height 0 and fails the size checks too.
        EXPECT_TRUE (d.image.isValid()) << where << " " << d.name;
        EXPECT_GE (d.image.getWidth(), d.drawnWidth) << where << " " << d.name;
        EXPECT_GE (d.image.getHeight(), d.drawnHeight) << where << " " << d.name;
    }

    // The rest are drawn at their size from the pipeline's rule.
    const juce::Image* byRule[] = { &e.ioSegment.meterBarImage, &e.ioSegment.linkButton.onImage, &e.ioSegment.linkButton.offImage,
                                    &e.eqSegment.eqButton.onImage, &e.eqSegment.eqButton.offImage,
                                    &e.bypassSegment.bypassButton.coverImage, &e.bypassSegment.bypassButton.normalImage,
                                    &e.bypassSegment.bypassButton.downImage, &e.presetSegment.presetButton.normalImage,
                                    &e.presetSegment.presetButton.downImage, &e.informationSegment.infoButton.panelImage,
                                    &e.informationSegment.infoButton.logoImage, &e.informationSegment.infoButton.logoHoverImage };

    // drawnSize gets the held size and the scale and returns the size to draw at. A result above
    // its own input would mean that the image is enlarged.
    for (const auto* image : byRule)
    {
        EXPECT_LE (editor_images::drawnSize (image->getWidth(), s), image->getWidth()) << where;
        EXPECT_LE (editor_images::drawnSize (image->getHeight(), s), image->getHeight()) << where;
    }
}

// The assertions return from this helper only; the calling test goes on after a failure here. The
// directory is made first because the file cannot be written before its parent exists, and
// creating one that is already there succeeds.
void writeSettingsText (const juce::String& text)
{
    const auto file = user_settings::file();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

struct EditorScale : public EditorFixture
{
    // The base class's TearDown is not called from here, so the editor is closed by hand. Without
    // the deletion, a size chosen in one test would be the opening size in the next, and the tests
    // that expect 720 by 480 at the start would fail.
    void TearDown() override
    {
        closeEditor();
        user_settings::file().deleteFile();
    }

    // Segments hold nested children whose own bounds are relative to their parent. Converting the
    // local bounds gives window coordinates whatever the nesting.
    Rect inEditor (const juce::Component& c) const { return editor->getLocalArea (&c, c.getLocalBounds()); }
};
} // namespace

TEST_F (EditorScale, EverySizeScalesTheWindowAndEveryPart)
{
    // The same editor passes through the sizes in turn, so a part that keeps its bounds from the
    // previous size is caught. At 175 % the preset segment is expected at 115, 40 with size 147 by
    // 77, from 66, 23, 84 and 44.
    for (const int percent : user_settings::windowSizes)
    {
        editor->setWindowSize (percent);
        layout();
        const float s = (float) percent / 100.0f;
        const auto where = juce::String (percent) + " %";

        EXPECT_EQ (editor->getWidth(), times (720.0f, s)) << where;
        EXPECT_EQ (editor->getHeight(), times (480.0f, s)) << where;
        EXPECT_FLOAT_EQ (editor->scale, s) << where;
        // The size has to come from laying out again at the new scale. A transform would leave
        // getWidth() unscaled and stretch what was painted for scale 1.
        EXPECT_TRUE (editor->getTransform().isIdentity()) << where;
        EXPECT_FALSE (editor->isResizable()) << where;

        EXPECT_EQ (inEditor (editor->presetSegment), Rect (times (66.0f, s), times (23.0f, s), times (84.0f, s), times (44.0f, s))) << where;
        EXPECT_EQ (inEditor (editor->eqSegment), Rect (times (540.0f, s), times (70.0f, s), times (160.0f, s), times (380.0f, s))) << where;
        EXPECT_EQ (inEditor (editor->informationSegment), Rect (times (522.0f, s), times (443.0f, s), times (190.0f, s), times (30.0f, s))) << where;
        // These bounds are relative to the button's parent, hence the y of 0. The other rectangles
        // here are in window coordinates.
        EXPECT_EQ (editor->ioSegment.volumeMeter.outputPeakButton.getBounds(), Rect (times (73.0f, s), 0, times (69.0f, s), times (23.0f, s))) << where;
        EXPECT_FLOAT_EQ (editor->depthSegment.valueLabel.getFont().getHeight(), 17.0f * s) << where;

        // The meters, the menu rows and the menu's corners follow too.
        EXPECT_FLOAT_EQ (editor->ioSegment.volumeMeter.scale, s) << where;
        EXPECT_FLOAT_EQ (presetMenuScale, s) << where;
        EXPECT_FLOAT_EQ (editor->presetSegment.menuLookAndFeel.scale, s) << where;

        expectNoImageMagnified (*editor, where);
    }
}

// menuClosed takes the id of the chosen row for presets and sizes alike. A size has the id
// windowSizeIdBase plus its percentage, and must leave the preset selection and the parameters as
// they were.
TEST_F (EditorScale, ASizeChosenInTheMenuIsNoPreset)
{
    auto& segment = editor->presetSegment;
    segment.menuClosed (3); // "Front Vocal"
    deliverPendingMessages();
    // Read after the pending messages are delivered, so that the value compared below is the one
    // the preset has set.
    const float depth = value (processor, parameter_ids::depth);

    segment.menuClosed (PresetSegment::windowSizeIdBase + 175);
    deliverPendingMessages();
    EXPECT_EQ (editor->getWindowSize(), 175);
    // 720 times 1.75 is 1260.
    EXPECT_EQ (editor->getWidth(), 1260);
    EXPECT_EQ (segment.selectedPresetId, 3);
    EXPECT_FALSE (segment.presetPending);
    EXPECT_FLOAT_EQ (value (processor, parameter_ids::depth), depth);
}

TEST_F (EditorScale, TheChosenSizeIsRememberedForEveryNewWindow)
{
    // Holds only while no settings file from an earlier test is left.
    EXPECT_EQ (editor->getWindowSize(), user_settings::defaultWindowSize);

    editor->setWindowSize (150);
    EXPECT_TRUE (user_settings::file().existsAsFile());
    // Shows that the file lies below the configuration directory named by the environment, which
    // is where these tests write and delete it.
    EXPECT_TRUE (user_settings::file().isAChildOf (juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))));

    // A size that is not offered changes nothing.
    editor->setWindowSize (130);
    EXPECT_EQ (editor->getWindowSize(), 150);

    closeEditor();
    // A separate processor shares no state with the first one, so the size cannot reach the second
    // editor through the plug-in's saved state. 720 by 480 at 150 % gives the 1080 by 720 below.
    VelariAudioProcessor another;
    OpenEditor<> second (another.createEditorIfNeeded());
    EXPECT_EQ (second->getWidth(), 1080);
    EXPECT_EQ (second->getHeight(), 720);
}

TEST_F (EditorScale, UnusableSettingsOpenAtTheDefaultSize)
{
    // In turn: a number that is not an offered size, a value that is no number, a negative one, a
    // file that is not XML, and an empty file.
    const juce::String texts[] = { "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"windowSize\" val=\"130\"/></PROPERTIES>",
                                   "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"windowSize\" val=\"abc\"/></PROPERTIES>",
                                   "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"windowSize\" val=\"-200\"/></PROPERTIES>",
                                   "not xml at all", "" };

    for (const auto& text : texts)
    {
        // The size under test is the one an editor opens with, so the text must be in place before
        // openEditor(). The first pass closes the editor the fixture had open.
        closeEditor();
        writeSettingsText (text);
        openEditor();
        EXPECT_EQ (editor->getWidth(), 720) << text;
        EXPECT_EQ (editor->getHeight(), 480) << text;
    }
}

TEST_F (EditorScale, AHostsScaleFactorSizesTheWindowInsteadOfMagnifyingIt)
{
    // The host's factor and the user's percentage multiply: 2.0 and 150 % give a scale of 3, so
    // 720 by 480 becomes 2160 by 1440. The last row also sets the state for the checks after the
    // loop, 720 times 1.25 being 900.
    const struct
    {
        float hostScale;
        int percent;
        int width, height;
    } cases[] = {
        { 2.0f, 100, 1440, 960 },
        { 1.5f, 100, 1080, 720 },
        { 2.0f, 150, 2160, 1440 },
        { 2.0f, 200, 2880, 1920 },
        { 1.0f, 125, 900, 600 },
    };

    for (const auto& c : cases)
    {
        const auto where = juce::String (c.hostScale) + " x " + juce::String (c.percent) + " %";
        editor->setScaleFactor (c.hostScale);
        editor->setWindowSize (c.percent);
        layout();

        EXPECT_EQ (editor->getWidth(), c.width) << where;
        EXPECT_EQ (editor->getHeight(), c.height) << where;
        EXPECT_TRUE (editor->getTransform().isIdentity()) << where;
        expectNoImageMagnified (*editor, where);
    }

    // Nonsense from a host is ignored.
    for (const float nonsense : { 0.0f, -1.0f, std::nanf ("") })
    {
        // NaN compares false with everything, so a plain test for zero or less would let it
        // through; it is listed here for that reason.
        editor->setScaleFactor (nonsense);
        EXPECT_EQ (editor->getWidth(), 900);
    }
}

TEST_F (EditorScale, TheWindowKeepsItsSizeWhenAHostSetsOtherBounds)
{
    // At 200 % the window is 1440 by 960. The bounds set next are those of 100 %, and must not
    // shrink it.
    editor->setWindowSize (200);
    editor->setBounds (0, 0, 720, 480);
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_EQ (editor->getHeight(), 960);
}

TEST_F (EditorScale, At200PercentTheDepthKnobIsItsHeldImagePixelForPixel)
{
    const auto& ring = editor->depthSegment.depthLookAndFeel.ringImage;
    ASSERT_TRUE (ring.isValid()) << "no ring image";

    // At its end the value leaves the whole ring visible.
    editor->depthSegment.depthSlider.setValue (15.0, juce::sendNotificationSync);
    editor->setWindowSize (200);
    layout();

    auto& knob = editor->depthSegment.depthSlider;
    // An assertion, because the loops below use the ring's coordinates to read the rendered knob.
    // Equal widths also mean that one held pixel falls on one drawn pixel, without resampling.
    ASSERT_EQ (knob.getWidth(), ring.getWidth());
    const auto drawn = render (knob);
    const juce::Image::BitmapData held (ring, juce::Image::BitmapData::readOnly);

    // The opaque pixels of the band's outer part, clear of the cap, on the left half.
    const float centre = (float) ring.getWidth() / 2.0f;
    // Both are counted, so that the test cannot pass by comparing nothing.
    int compared = 0, differing = 0;

    for (int y = 0; y < ring.getHeight(); ++y)
        for (int x = 0; x < ring.getWidth() / 2; ++x)
        {
            // The distance from the centre of the pixel to the centre of the ring, halved to scale
            // 1 because the window is at 200 %. The limits 112 and 123 below are thus 224 and 246
            // image pixels, outside the cap, whose radius is 102 at scale 1.
            const float r = std::hypot ((float) x + 0.5f - centre, (float) y + 0.5f - centre) / 2.0f;
            // Pixels that are not fully opaque are skipped below: they blend with what lies under
            // them and could not equal the held image.
            const auto pixel = held.getPixelColour (x, y);
            if (r < 112.0f || r > 123.0f || pixel.getAlpha() != 255)
                continue;

            ++compared;
            if (drawn.getPixelAt (x, y) != pixel)
                ++differing;
        }

    // Half a ring between radii 224 and 246 has about 16,200 pixels, so 5,000 leaves room for
    // translucent ones and still proves a real comparison.
    EXPECT_GT (compared, 5000);
    EXPECT_EQ (differing, 0) << "of " << compared;
}

TEST (EditorScaleAudio, OpeningAndResizingWhileAudioRunsAllocatesNothingAndChangesNoSample)
{
    constexpr int blockSize = 256;
    constexpr int blocks = 600;

    // Feeds a fixed signal through the processor and collects the output. The counter is made on
    // the calling thread after the buffers, so their own allocations come before it starts. The
    // local name hides editor_test::render, which is why that one is called with its namespace
    // below.
    const auto render = [] (VelariAudioProcessor& processor, juce::AudioBuffer<float>& out, std::atomic<size_t>* allocations) {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::unique_ptr<AllocationCounter> counter;
        if (allocations != nullptr)
            counter = std::make_unique<AllocationCounter>();

        for (int b = 0; b < blocks; ++b)
        {
            // The phase runs on across blocks: sample 5 of block 2 is sample 517 of the signal.
            // The second channel has twice the frequency, so swapped channels would show up.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.031f * (float) (b * blockSize + i) * (float) (c + 1)));

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, buffer, c, 0, blockSize);
        }

        if (allocations != nullptr)
            allocations->store (counter->count());
    };

    // Both processors must start from the same rate, block size and depth, or their outputs could
    // not be compared sample for sample.
    const auto prepared = [] (VelariAudioProcessor& p) {
        p.setRateAndBufferSizeDetails (48000.0, blockSize);
        setFromHost (p, parameter_ids::depth, 6.0f);
        p.prepareToPlay (48000.0, blockSize);
    };

    // The reference run, finished without an editor before the second processor is made.
    VelariAudioProcessor alone;
    prepared (alone);
    juce::AudioBuffer<float> expected (2, blocks * blockSize);
    render (alone, expected, nullptr);

    VelariAudioProcessor withEditor;
    prepared (withEditor);
    juce::AudioBuffer<float> got (2, blocks * blockSize);
    // Starts at 1, so the check for 0 fails if the audio thread never stores its count.
    std::atomic<size_t> allocations { 1 };
    std::atomic<bool> done { false };

    // The thread uses these locals by reference, so it must be joined before they go out of scope.
    std::thread audio ([&] {
        render (withEditor, got, &allocations);
        done.store (true);
    });

    // Open editors at every size and change sizes and the host's scale, until the audio
    // is through.
    for (int round = 0; ! done.load(); ++round)
    {
        // Made anew in each round and closed at the end of it, so opening and closing also fall
        // into the time the audio runs.
        OpenEditor<> base (withEditor.createEditorIfNeeded());
        auto& e = dynamic_cast<VelariAudioProcessorEditor&> (*base);
        e.setVisible (true);

        for (const int percent : user_settings::windowSizes)
        {
            e.setWindowSize (percent);
            e.setScaleFactor (round % 2 == 0 ? 1.0f : 1.5f);
            // Called directly, so the meter is read while audio runs without waiting for its
            // timer.
            e.ioSegment.volumeMeter.timerCallback();
            editor_test::render (e);
        }
        pumpMessagesFor (1);
    }

    // The output buffer is not atomic; the join is what makes it valid to read here.
    audio.join();
    // setWindowSize has written the file, and this test has no fixture to remove it.
    user_settings::file().deleteFile();

    EXPECT_EQ (allocations.load(), 0u);

    int differing = 0;
    // Exact comparison with no tolerance: the input is the same, so a single differing bit pattern
    // in the value counts.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < got.getNumSamples(); ++i)
            differing += got.getSample (c, i) != expected.getSample (c, i) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (EditorScaleText, EveryTextFitsItsBoxAtEverySize)
{
    // The longest text each place shows, its font height and its box, at scale 1.
    const struct
    {
        const char* where;
        juce::String text;
        float fontHeight, boxWidth, boxHeight;
    } places[] = {
        { "gain thumb", "-20.0", 13.0f, 56.0f, 56.0f },
        { "over-level readout", "+99.9 dB", 13.0f, 69.0f, 23.0f },
        { "Depth label", "-15.0", 17.0f, 50.0f, 25.0f },
        { "preset row", "Front Vocal", 13.0f, 95.0f - 7.0f - 4.0f, 25.0f },
        { "preset row", "More Color", 13.0f, 95.0f - 7.0f - 4.0f, 25.0f },
        { "size row", "100%", 13.0f, 74.0f - 7.0f, 25.0f }, // left of the tick
        { "size row", "Size", 13.0f, 80.0f - 7.0f, 25.0f }, // left of the arrow
    };

    for (const int percent : user_settings::windowSizes)
    {
        const float s = (float) percent / 100.0f;
        for (const auto& p : places)
        {
            // The text width stays a fraction while the box is cut to whole pixels as in the
            // layout, which is the stricter pairing. At 125 % the 69 by 23 readout has 86 by 28
            // pixels, and a preset row's 84 becomes 105.
            const juce::Font font (p.fontHeight * s);
            EXPECT_LE (font.getStringWidthFloat (p.text), (float) (int) (p.boxWidth * s)) << p.where << " at " << percent << " %";
            EXPECT_LE (font.getHeight(), (float) (int) (p.boxHeight * s)) << p.where << " at " << percent << " %";
        }
    }
}
