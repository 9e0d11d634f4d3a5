/*
 * Runs an arc-shaped knob and the switch that enables it. The whole arc image is drawn first, then
 * a mask in the panel colour hides it from the value to the end of the travel. The switch's state
 * reaches the look-and-feel and the slider through one handler, whose repaint also lays out the
 * children and shows or hides the cover that turns the switch on.
 */
#include "editor/eq_segment.h"

#include "editor/image_pipeline.h"

#include <cmath>

EqSliderLaF::EqSliderLaF() : arcImage (editor_images::loadHalved ("EQ_arc_orange_png"))
{
}

void EqSliderLaF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float rotaryStartAngle,
                                    float rotaryEndAngle, juce::Slider&)
{
    const float s = scale;

    // The image is far larger than the knob; the knob's bounds clip it.
    editor_images::drawStretched (g, arcImage, (int) (-477.0f * s), (int) (-127.0f * s), (int) (602.0f * s), (int) (593.0f * s));
    g.setColour (editor_images::panelColour);

    // Switched off, the mask starts at a fixed angle, whatever value the slider still holds.
    const float theta = eqOn ? rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle) : emptyAngle;
    // Offsets the cap so that its rounded edge, not its centre, sits on the value angle.
    const float thetaCap = theta + 0.018f;
    const float end = rotaryEndAngle;

    // The band lies on a circle around (-181.8, 170) between radii 259 and 291.
    const auto at = [s] (double radius, double angle) {
        // At scale 1, radius 275 and angle 1.5708 (3 o'clock) give (93.2, 170).
        return juce::Point<float> ((float) ((std::cos (angle - 1.5708) * radius - 181.8) * s),
                                   (float) ((std::sin (angle - 1.5708) * radius + 170.0) * s));
    };
    const float cx = -181.8f * s;
    const float cy = 170.0f * s;
    const float corner = 5.0f * s;

    juce::Path mask;
    mask.startNewSubPath (at (259.0, end));
    mask.addCentredArc (cx, cy, 291.0f * s, 291.0f * s, 0.0f, end, thetaCap, false);

    // The corners have radius 5, and 0.018 radians at the band's middle radius of 275 is 4.95, so
    // their edge reaches back to theta.
    const auto outerCorner = at (286.0, thetaCap);
    mask.addCentredArc (outerCorner.x, outerCorner.y, corner, corner, 0.0f, thetaCap, thetaCap - 1.5708f, false);

    mask.lineTo (at (265.0, theta));

    const auto innerCorner = at (265.0, thetaCap);
    mask.addCentredArc (innerCorner.x, innerCorner.y, corner, corner, 0.0f, thetaCap - 1.5708f, theta - 3.1416f + 0.018f, false);

    mask.addCentredArc (cx, cy, 259.0f * s, 259.0f * s, 0.0f, thetaCap, end, false);
    mask.closeSubPath();

    g.fillPath (mask, juce::AffineTransform());
}

EQToggleBtn::EQToggleBtn()
    : onImage (editor_images::loadHalved ("EQ_btn_on_png")), offImage (editor_images::loadHalved ("EQ_btn_off_png"))
{
}

void EQToggleBtn::paintButton (juce::Graphics& g, bool, bool)
{
    editor_images::drawCentred (g, getToggleState() ? onImage : offImage, getWidth(), getHeight(), scale);
}

EqSegment::EqSegment()
{
    eqSlider.setLookAndFeel (&eqLookAndFeel);
    // The start lies below the end, so raising the value moves counter-clockwise up the arc.
    eqSlider.setRotaryParameters (startAngle, endAngle, true);

    addAndMakeVisible (eqSlider);
    // Added after the knob to lie in front of it: at scale 1 the knob reaches down to 330 and the
    // button starts at 310.
    addAndMakeVisible (eqButton);

    // This also runs when the pointer enters or leaves, and then sets the same values again.
    eqButton.onStateChange = [this] {
        const bool on = eqButton.getToggleState();
        eqLookAndFeel.eqOn = on;
        eqSlider.setEnabled (on);
        repaint();
    };

    addAndMakeVisible (enableCover);

    enableCover.onClick = [this] {
        // The cover goes only at the next paint, so a click can still arrive once the switch is
        // on.
        if (! eqButton.getToggleState())
        {
            // The notification runs the handler above and lets the editor's attachment pass the
            // change to the parameter.
            eqButton.setToggleState (true, juce::sendNotification);
            repaint();
        }
    };
}

EqSegment::~EqSegment()
{
    eqSlider.setLookAndFeel (nullptr);
}

void EqSegment::paint (juce::Graphics&)
{
    const float s = scale;

    eqSlider.setBounds (0, 0, getWidth(), (int) (330.0f * s));
    eqButton.setBounds ((int) (5.0f * s), (int) (310.0f * s), (int) (64.0f * s), (int) (64.0f * s));

    if (eqButton.getToggleState())
    {
        enableCover.setVisible (false);
    }
    else
    {
        enableCover.setVisible (true);
        enableCover.setBounds (20, 0, (int) ((float) getWidth() - 40.0f * s), (int) (320.0f * s));
    }
}

std::unique_ptr<juce::AccessibilityHandler> EQToggleBtn::createAccessibilityHandler()
{
    return accessible_controls::buttonHandler (*this, juce::AccessibilityRole::toggleButton);
}
