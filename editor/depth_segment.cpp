/*
 * Runs a rotary knob with a number label that edits the same value. The look-and-feel turns the
 * slider's position into an angle and hides the ring beyond it. A slider change rewrites the label
 * silently, while an edit in the label goes to the slider and comes back as the value it accepted.
 * Children are placed during painting, so a new scale needs a repaint.
 */
#include "editor/depth_segment.h"

#include "editor/image_pipeline.h"

#include <cmath>

DepthSliderLaF::DepthSliderLaF()
    : ringImage (editor_images::loadHalved ("Depth_ring_png")), capImage (editor_images::loadHalved ("Depth_cap_png"))
{
}

void DepthSliderLaF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float rotaryStartAngle,
                                       float rotaryEndAngle, juce::Slider&)
{
    const float s = scale;
    // Half way, 3.707 + 0.5 × 5.199 gives 6.307, just past 12 o'clock (2π).
    const float angle = (rotaryEndAngle - rotaryStartAngle) * sliderPos + rotaryStartAngle;
    const int d = (int) (271.0f * s);

    editor_images::drawStretched (g, ringImage, 0, 0, d, d);
    g.setColour (editor_images::panelColour);

    // A slice from the value to the end of the travel hides that part of the ring. Its
    // edge on the value line gets two rounded corners, so the visible arc ends rounded
    // like the ring's own ends.
    juce::Path slice;
    slice.startNewSubPath (135.5f * s, 135.5f * s);

    const float R = (float) (253.5f * s) * 0.5f;
    // Comes to 126.75 + 8.75 = 135.5 at scale 1, the centre the slice starts from.
    const float c = R + (float) (8.75f * s);
    slice.addCentredArc (c, c, R, R, 0.0f, rotaryEndAngle, angle, false);

    // JUCE's arcs count from 12 o'clock but cos and sin from 3 o'clock, hence the quarter turn.
    const double a = (double) angle - 1.5708;
    const float r = s * 10.0f * 0.5f;

    slice.addCentredArc (r + (float) (std::cos (a) * 121.75 + 135.5 - 5.0) * s, r + (float) (std::sin (a) * 121.75 + 135.5 - 5.0) * s,
                         r, r, 0.0f, angle, (float) ((double) angle + 1.5708), false);
    // At radius 103.25, 0.05 radians is about 5 units, the corner's radius, so the line ends where
    // the inner corner's arc begins.
    slice.lineTo ((float) (std::cos (a + 0.05) * 103.25 + 135.5) * s, (float) (std::sin (a + 0.05) * 103.25 + 135.5) * s);
    slice.addCentredArc (r + (float) (std::cos (a) * 103.25 + 135.5 - 5.0) * s, r + (float) (std::sin (a) * 103.25 + 135.5 - 5.0) * s,
                         r, r, 0.0f, (float) ((double) angle + 1.5708), (float) ((double) angle + 3.1416), false);
    slice.closeSubPath();

    g.fillPath (slice);

    // Drawn last, because the slice runs right to the centre and the cap has to lie over it there.
    editor_images::drawStretched (g, capImage, (int) (33.0f * s), (int) (34.0f * s), (int) (204.0f * s), (int) (204.0f * s));
}

SliderLabel::SliderLabel()
{
    setFont (juce::Font (17.0f, juce::Font::plain));
    setJustificationType (juce::Justification::horizontallyCentred);
    setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xffd3d3d3));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));
    setColour (juce::Label::backgroundColourId, juce::Colour (0x00ffffff));
    // One click starts editing, and losing the focus keeps what was typed.
    setEditable (true, false, false);
}

void SliderLabel::mouseEnter (const juce::MouseEvent&)
{
    setVisible (true);
}

void SliderLabel::mouseExit (const juce::MouseEvent&)
{
    // The knob's next exit or a click on the background hides the label.
}

std::unique_ptr<juce::AccessibilityHandler> SliderLabel::createAccessibilityHandler()
{
    return accessible_controls::readoutHandler (*this, [this] { return getText(); });
}

void DepthSlider::mouseEnter (const juce::MouseEvent&)
{
    if (valueLabel != nullptr)
        valueLabel->setVisible (true);
}

void DepthSlider::mouseExit (const juce::MouseEvent&)
{
    if (valueLabel != nullptr)
        valueLabel->setVisible (false);
}

void DepthSlider::valueChanged()
{
    // A notification here would run onTextChange and set the slider to the rounded text, turning
    // 33.33 into 33.3.
    if (valueLabel != nullptr)
        valueLabel->setText (juce::String (getValue(), 1), juce::dontSendNotification);
}

DepthSegment::DepthSegment()
{
    addAndMakeVisible (depthSlider);
    depthSlider.setLookAndFeel (&depthLookAndFeel);
    depthSlider.setRotaryParameters (startAngle, endAngle, true);
    // Until this is set, the knob's handlers find null and leave the label alone.
    depthSlider.valueLabel = &valueLabel;

    addAndMakeVisible (valueLabel);
    valueLabel.setVisible (false);

    valueLabel.onTextChange = [this] {
        // Text without a leading number reads as 0, which the slider fits to its range.
        depthSlider.setValue (valueLabel.getText().getDoubleValue(), juce::sendNotificationAsync);
        // Show what the slider took after its range and step.
        valueLabel.setText (juce::String (depthSlider.getValue(), 1), juce::dontSendNotification);
    };
}

DepthSegment::~DepthSegment()
{
    depthSlider.setLookAndFeel (nullptr);
}

void DepthSegment::paint (juce::Graphics&)
{
    const float s = scale;
    const int w = getWidth();
    const int h = getHeight();
    const int d = (int) (271.0f * s);

    depthSlider.setBounds (w / 2 - d / 2, h / 2 - d / 2, d, d);
    valueLabel.setBounds ((int) ((float) (w / 2) - 25.0f * s), (int) ((float) (h / 2) + 30.0f * s), (int) (50.0f * s),
                          (int) (25.0f * s));
}
