#include "editor/control_descriptions.h"

#include "editor/editor.h"
#include "plugin/parameters.h"

namespace
{
void describe (juce::Component& c, const juce::String& title, const juce::String& help)
{
    c.setTitle (title);
    c.setHelpText (help);
}

// A gain as its thumb shows it, with the unit.
juce::String gainText (double value)
{
    // One decimal is kept even for whole numbers: -3 reads "-3.0 dB".
    return juce::String (value, 1) + " dB";
}
} // namespace

void describeControls (VelariAudioProcessorEditor& e)
{
    namespace ids = parameter_ids;
    auto& io = e.ioSegment;
    auto& meter = io.volumeMeter;

    // Controls bound to a parameter take its ID as their title, so a changed ID changes what the
    // screen reader says.
    describe (io.inputSlider, ids::inputGain, "Sets the level going into the effect.");
    describe (io.outputSlider, ids::outputGain, "Sets the level coming out of the effect.");
    for (auto* gain : { &io.inputSlider, &io.outputSlider })
    {
        gain->textForValue = gainText;
        gain->fineStep = 0.1;
        gain->coarseStep = 1.0;
    }
    describe (io.linkButton, ids::ioLinkSwitch, "While on, raising one gain lowers the other by as much.");

    // The order has to match that of levelBars, as the two are paired by index: bar 2 is the left
    // output.
    const char* barTitles[] = { "Input Level Left", "Input Level Right", "Output Level Left", "Output Level Right" };
    for (int j = 0; j < 4; ++j)
        describe (meter.levelBars[j], barTitles[j], "The true-peak level of the channel.");
    describe (meter.inputPeakButton, "Input Over Level",
              "The highest input level above 0 dB since it was last cleared. Press to clear it.");
    describe (meter.outputPeakButton, "Output Over Level",
              "The highest output level above 0 dB since it was last cleared. Press to clear it.");

    auto& depth = e.depthSegment;
    describe (depth.depthSlider, ids::depth, "Places the sound nearer the front or further back.");
    depth.depthSlider.textForValue = [] (double v) { return juce::String (v, 1); }; // as the value label shows it
    depth.depthSlider.fineStep = 0.1;
    depth.depthSlider.coarseStep = 1.0;
    describe (depth.valueLabel, "Depth Value", "The Depth value. Click it to type one.");

    auto& eq = e.eqSegment;
    describe (eq.eqSlider, ids::depthEq, "Shapes the tone that goes with the depth, from low to high frequencies.");
    // No textForValue is set here, so valueText falls back to the slider's own text. Page Up and
    // Page Down move by 0.5, half the step of the other sliders.
    eq.eqSlider.fineStep = 0.1;
    eq.eqSlider.coarseStep = 0.5;
    describe (eq.eqButton, ids::depthEqSwitch, "Turns the Depth EQ on or off.");

    auto& bypass = e.bypassSegment.bypassButton;
    describe (bypass, ids::bypass, "While on, the sound passes unchanged. Press again to continue.");

    describe (e.presetSegment.presetButton, "Presets", "Opens the menu of factory presets, window sizes and tooltips.");

    auto& info = e.informationSegment;
    describe (info.infoButton, "Information", "Shows the product's name, its version and a link to the manual.");
    // The text is worked out at each query from the toggle state, so it follows the panel as it
    // opens and closes. The lambda holds a reference to the segment, which must outlive the
    // button's use of it.
    info.infoButton.accessibleValue = [&info] {
        return info.infoButton.getToggleState() ? "Open: The Brummel, " + InformationSegment::versionText()
                                                : juce::String ("Closed");
    };
    // Has to be set before the link's handler is created, since the handler takes the role at that
    // moment.
    info.manualLink.role = juce::AccessibilityRole::hyperlink;
    describe (info.manualLink, "Manual", "Opens the user manual in the web browser.");

    // Click targets that stand in for a control or for nothing: not controls of their own.
    for (juce::Component* target : { (juce::Component*) &e.backgroundButton, (juce::Component*) &eq.enableCover,
                                     (juce::Component*) &info.panelBlocker })
    {
        // Left accessible, these would be announced as extra controls with no title from here.
        target->setAccessible (false);
        target->setWantsKeyboardFocus (false);
    }

    // Without keyboard focus a slider would not receive the keys that keyPressed handles. The
    // casts give the list one common type.
    for (juce::Component* slider : { (juce::Component*) &io.inputSlider, (juce::Component*) &io.outputSlider,
                                     (juce::Component*) &depth.depthSlider, (juce::Component*) &eq.eqSlider })
        slider->setWantsKeyboardFocus (true);
}
