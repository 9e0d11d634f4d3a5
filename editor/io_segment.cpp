/*
 * Lays out and draws the gain column: two sliders, the link switch between them and the lit bars
 * beneath the meter. The segment's paint() draws the bars and also sets the children's bounds, so
 * a new size or scale takes effect at the next repaint. Both sliders share one look-and-feel,
 * which places the thumb from the slider's value and writes that value on it.
 */
#include "editor/io_segment.h"

#include "editor/image_pipeline.h"

IOSliderLaF::IOSliderLaF() : thumbImage (editor_images::loadHalved ("IO_icon_png"))
{
}

// The positions passed in are ignored; the value alone sets the height. At 0 dB on the full-size
// slider the top is 273 - 278 * 0.5 = 134.
void IOSliderLaF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                                    juce::Slider& slider)
{
    const float s = scale;
    const float travel = (float) slider.getHeight() - 50.0f * s;
    const double v = slider.getValue();
    const double lo = slider.getMinimum();
    const double hi = slider.getMaximum();

    // Linear in the value: 273 at -20 dB down to -5 at +20 dB on the 323-pixel slider.
    const int top = (int) (float) (((double) (-5.0f * s) - travel) * (v - lo) / (hi - lo) + travel);
    // The thumb is wider than its slider: at scale 1, 26 - 28 = -2, so 2 pixels fall outside on
    // each side.
    const int left = (int) ((float) (slider.getWidth() / 2) - 28.0f * s);
    const int size = (int) (56.0f * s);

    editor_images::drawStretched (g, thumbImage, left, top, size, size);

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (13.0f * s);
    g.drawText (juce::String (v, 1), left, top, size, size, juce::Justification::centred, true);
}

juce::Slider::SliderLayout IOSliderLaF::getSliderLayout (juce::Slider& slider)
{
    const float s = scale;
    juce::Slider::SliderLayout layout;
    // The text box bounds stay empty, since the thumb carries the value. At scale 1 the slide area
    // runs from y 30 to 298, close to the path of the thumb's centre, 23 to 301.
    layout.sliderBounds = { (int) (15.0f * s), (int) (30.0f * s), (int) ((float) slider.getWidth() - 30.0f * s),
                            (int) ((float) slider.getHeight() - 55.0f * s) };
    return layout;
}

LinkToggleBtn::LinkToggleBtn()
    : onImage (editor_images::loadHalved ("IO_link_on_png")), offImage (editor_images::loadHalved ("IO_link_off_png"))
{
}

void LinkToggleBtn::paintButton (juce::Graphics& g, bool, bool)
{
    editor_images::drawCentred (g, getToggleState() ? onImage : offImage, getWidth(), getHeight(), scale);
}

IOSegment::IOSegment (VelariAudioProcessor* p) : meterBarImage (editor_images::loadHalved ("IO_bar_png")), processor (p)
{
    volumeMeter.processor = p;
    volumeMeter.startTimer (VolumeMeter::slowPeriodMs);

    // Added first, the meter lies behind the controls although it fills the whole column.
    addAndMakeVisible (volumeMeter);

    for (auto* slider : { &inputSlider, &outputSlider })
    {
        slider->setLookAndFeel (&sliderLookAndFeel);
        // A click must not jump the gain; only a drag changes it.
        slider->setSliderSnapsToMousePosition (false);
        addAndMakeVisible (*slider);
    }

    // Added last to lie in front: it spans x 53 to 88 and overlaps the input slider, which ends at
    // 56, and the output slider, which starts at 82.
    addAndMakeVisible (linkButton);
}

IOSegment::~IOSegment()
{
    inputSlider.setLookAndFeel (nullptr);
    outputSlider.setLookAndFeel (nullptr);
}

void IOSegment::paint (juce::Graphics& g)
{
    const float s = scale;
    // The image must be the one held for this scale: above 200 % a halved image would come out at
    // half its proper size.
    const int barW = editor_images::drawnSize (meterBarImage.getWidth(), s);
    const int barH = editor_images::drawnSize (meterBarImage.getHeight(), s);

    // The bars are drawn fully lit; the meter on top masks what is not lit.
    for (float x : VolumeMeter::barX)
        editor_images::drawStretched (g, meterBarImage, (int) (x * s), (int) (VolumeMeter::barTop * s), barW, barH);

    volumeMeter.setBounds (0, 0, getWidth(), getHeight());
    inputSlider.setBounds ((int) (4.0f * s), (int) (33.0f * s), (int) (52.0f * s), (int) (323.0f * s));
    outputSlider.setBounds ((int) (82.0f * s), (int) (33.0f * s), (int) (52.0f * s), (int) (323.0f * s));
    linkButton.setBounds ((int) (53.0f * s), (int) (160.0f * s), (int) (35.0f * s), (int) (47.0f * s));
}

std::unique_ptr<juce::AccessibilityHandler> LinkToggleBtn::createAccessibilityHandler()
{
    return accessible_controls::buttonHandler (*this, juce::AccessibilityRole::toggleButton);
}
