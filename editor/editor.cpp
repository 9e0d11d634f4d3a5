#include "editor/editor.h"

#include "editor/control_descriptions.h"
#include "editor/image_pipeline.h"
#include "editor/user_settings.h"
#include "plugin/factory_presets.h"
#include "plugin/parameters.h"
#include "plugin/processor.h"

#include <BinaryData.h>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace
{
void setSliderStyle (juce::Slider& slider, juce::Slider::SliderStyle style)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
}
} // namespace

VelariAudioProcessorEditor::VelariAudioProcessorEditor (VelariAudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      valueTreeState (state),
      ioSegment (&p),
      presetSegment (*this)
{
    using APVTS = juce::AudioProcessorValueTreeState;
    using namespace parameter_ids;

    scale = 1.0f;

    {
        int size = 0;
        if (const char* data = BinaryData::getNamedResource ("background1_png", size))
            backgroundImage = juce::ImageCache::getFromMemory (data, size);
    }

    // A click on an area no segment covers hides the Depth value label.
    addAndMakeVisible (backgroundButton);
    backgroundButton.onClick = [this] { depthSegment.valueLabel.setVisible (false); };

    addAndMakeVisible (presetSegment);
    addAndMakeVisible (ioSegment);

    setSliderStyle (ioSegment.inputSlider, juce::Slider::LinearVertical);
    inputGainAttachment = std::make_unique<APVTS::SliderAttachment> (valueTreeState, inputGain, ioSegment.inputSlider);
    setSliderStyle (ioSegment.outputSlider, juce::Slider::LinearVertical);
    outputGainAttachment = std::make_unique<APVTS::SliderAttachment> (valueTreeState, outputGain, ioSegment.outputSlider);
    ioLinkAttachment = std::make_unique<APVTS::ButtonAttachment> (valueTreeState, ioLinkSwitch, ioSegment.linkButton);

    ioSegment.inputSlider.addListener (this);
    ioSegment.outputSlider.addListener (this);
    lastInputValue = ioSegment.inputSlider.getValue();
    lastOutputValue = ioSegment.outputSlider.getValue();

    addAndMakeVisible (depthSegment);
    setSliderStyle (depthSegment.depthSlider, juce::Slider::RotaryVerticalDrag);
    depthAttachment = std::make_unique<APVTS::SliderAttachment> (valueTreeState, depth, depthSegment.depthSlider);

    addAndMakeVisible (eqSegment);
    setSliderStyle (eqSegment.eqSlider, juce::Slider::RotaryVerticalDrag);
    depthEqAttachment = std::make_unique<APVTS::SliderAttachment> (valueTreeState, depthEq, eqSegment.eqSlider);
    depthEqSwitchAttachment = std::make_unique<APVTS::ButtonAttachment> (valueTreeState, depthEqSwitch, eqSegment.eqButton);
    // Opened with the EQ already off, the switch never changes state, so its handler
    // does not run: copy its state by hand.
    eqSegment.eqLookAndFeel.eqOn = eqSegment.eqButton.getToggleState();

    addAndMakeVisible (informationSegment);
    informationSegment.infoButton.onStateChange = [this] {
        repaint();
        coverChanged (informationSegment.infoButton, "Information");
    };

    addAndMakeVisible (bypassSegment);
    bypassSegment.bypassButton.onStateChange = [this] {
        repaint();
        coverChanged (bypassSegment.bypassButton, "Bypass");
    };
    bypassAttachment = std::make_unique<APVTS::ButtonAttachment> (valueTreeState, bypass, bypassSegment.bypassButton);

    backgroundImage = backgroundImage.rescaled (backgroundImage.getWidth() / 2, backgroundImage.getHeight() / 2,
                                                juce::Graphics::highResamplingQuality);

    windowSize = user_settings::windowSize();
    applyScale();

    setResizable (false, false);

    describeControls (*this);
    // A click on the window's background gives the keyboard to the editor, from where Tab
    // reaches the controls; keys it has no use for go on to the host.
    setWantsKeyboardFocus (true);
    focusIndicator.setHoverTooltips (user_settings::hoverTooltips());
    bypassWasOn = bypassSegment.bypassButton.getToggleState();
}

VelariAudioProcessorEditor::~VelariAudioProcessorEditor()
{
    ioSegment.inputSlider.removeListener (this);
    ioSegment.outputSlider.removeListener (this);

    // While every member is alive: a child that goes while the editor is on screen tells
    // it (childrenChanged), and the members go last declared first, so the first to go,
    // the preset segment, would be read after its destructor ran.
    removeAllChildren();
}

void VelariAudioProcessorEditor::paint (juce::Graphics& g)
{
    const float s = scale;
    const int w = getWidth();
    const int h = getHeight();
    // Cuts to whole pixels: 57 at a scale of 1.5 is 85.5 and becomes 85.
    const auto scaled = [s] (float v) { return (int) (v * s); };

    backgroundButton.setBounds (0, 0, scaled (720.0f), scaled (480.0f));

    g.fillAll (editor_images::panelColour);
    editor_images::drawStretched (g, backgroundImage, 0, 0, scaled (720.0f), scaled (480.0f));

    ioSegment.setBounds (scaled (38.0f), scaled (57.0f), scaled (150.0f), scaled (410.0f));
    depthSegment.setBounds ((int) ((float) (w / 2) - 155.0f * s), scaled (83.0f), scaled (310.0f), scaled (310.0f));
    eqSegment.setBounds (scaled (540.0f), scaled (70.0f), scaled (160.0f), scaled (380.0f));

    // Switched on, these two cover the window (see CoveringToggleButton).
    const auto place = [w, h] (juce::Component& segment, const juce::Button& toggle, juce::Rectangle<int> smallBounds) {
        segment.setBounds (toggle.getToggleState() ? juce::Rectangle<int> (0, 0, w, h) : smallBounds);
    };
    // The centre of these bounds is 533 + 86 / 2 = 576 and 23 + 44 / 2 = 45, the point
    // BypassToggleBtn gives its base class. Move one and the other must follow, or the pill jumps
    // when it is switched on.
    place (bypassSegment, bypassSegment.bypassButton, { scaled (533.0f), scaled (23.0f), scaled (86.0f), scaled (44.0f) });
    place (informationSegment, informationSegment.infoButton,
           { scaled (522.0f), scaled (443.0f), scaled (190.0f), scaled (30.0f) });

    presetSegment.setBounds (scaled (66.0f), scaled (23.0f), scaled (84.0f), scaled (44.0f));
}

void VelariAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    focusIndicator.paintOver (g);
}

void VelariAudioProcessorEditor::resized()
{
    // Layout is done in paint. The window keeps the chosen size whoever sets its bounds:
    // a host wrapper restores the size it knew after a scale change.
    const int w = (int) ((float) editorWidth * scale);
    // Must round exactly as applyScale does, or the two would disagree about the size.
    const int h = (int) ((float) editorHeight * scale);

    // setSize calls resized again; the second call finds the size already right, and the recursion
    // ends there.
    if (getWidth() != w || getHeight() != h)
        setSize (w, h);
}

void VelariAudioProcessorEditor::setScaleFactor (float newScale)
{
    // Not the framework's magnifying transform: the window is drawn anew at the size.
    if (! std::isfinite (newScale) || newScale <= 0.0f || newScale == hostScale)
        return;

    // Kept apart from windowSize, so that a change of either leaves the other as it was.
    hostScale = newScale;
    applyScale();
}

void VelariAudioProcessorEditor::setWindowSize (int percent)
{
    // An unknown size returns before anything is stored or redrawn.
    if (! user_settings::isWindowSize (percent))
        return;

    // Settings that cannot be written still leave this window at the size.
    user_settings::setWindowSize (percent);
    windowSize = percent;
    applyScale();
}

void VelariAudioProcessorEditor::applyScale()
{
    // windowSize is a percentage: 200 with a host factor of 1.5 gives a scale of 3.0.
    scale = (float) windowSize / 100.0f * hostScale;

    // Each component draws from its own copy of the scale. A new one with such a field needs a
    // line here, or it stays at its initial scale while the rest grows.
    bypassSegment.scale = scale;
    bypassSegment.bypassButton.scale = scale;
    depthSegment.scale = scale;
    // 17 is the height SliderLabel sets for itself at scale 1; change both together.
    depthSegment.valueLabel.setFont (juce::Font (17.0f * scale, juce::Font::plain));
    depthSegment.depthLookAndFeel.scale = scale;
    eqSegment.scale = scale;
    eqSegment.eqLookAndFeel.scale = scale;
    eqSegment.eqButton.scale = scale;
    informationSegment.scale = scale;
    informationSegment.infoButton.scale = scale;
    ioSegment.scale = scale;
    ioSegment.sliderLookAndFeel.scale = scale;
    ioSegment.linkButton.scale = scale;
    ioSegment.volumeMeter.scale = scale;
    presetSegment.scale = scale;
    presetSegment.menuLookAndFeel.scale = scale;
    presetMenuScale = scale;
    presetSegment.presetButton.scale = scale;

    // These two are placed here and not in paint. At scale 1 they span -4 to 65 and 73 to 142,
    // which leaves a gap of 8 between them.
    ioSegment.volumeMeter.inputPeakButton.setBounds ((int) (-4.0f * scale), 0, (int) (69.0f * scale), (int) (23.0f * scale));
    ioSegment.volumeMeter.outputPeakButton.setBounds ((int) (73.0f * scale), 0, (int) (69.0f * scale), (int) (23.0f * scale));

    holdImagesForScale();
    // setSize runs resized, which forces the size that belongs to the current scale. The scale
    // therefore has to be set before this call, or resized would put the old size back.
    setSize ((int) ((float) editorWidth * scale), (int) ((float) editorHeight * scale));
    repaint();
}

void VelariAudioProcessorEditor::holdImagesForScale()
{
    // Up to 200 % the images the segments loaded serve; above, they are held whole.
    const int reduction = editor_images::heldReduction (scale);
    // Sizes that share a reduction can use the same images, so moving between them loads nothing.
    if (reduction == imagesHeldReduction)
        return;

    imagesHeldReduction = reduction;
    // Replaces the images the segments loaded in their constructors. An image added to a segment
    // needs a line here too, or it keeps its first resolution at large scales.
    const auto load = [s = scale] (const char* name) { return editor_images::loadFor (name, s); };

    backgroundImage = load ("background1_png");
    ioSegment.sliderLookAndFeel.thumbImage = load ("IO_icon_png");
    ioSegment.meterBarImage = load ("IO_bar_png");
    ioSegment.linkButton.onImage = load ("IO_link_on_png");
    ioSegment.linkButton.offImage = load ("IO_link_off_png");
    depthSegment.depthLookAndFeel.ringImage = load ("Depth_ring_png");
    depthSegment.depthLookAndFeel.capImage = load ("Depth_cap_png");
    eqSegment.eqLookAndFeel.arcImage = load ("EQ_arc_orange_png");
    eqSegment.eqButton.onImage = load ("EQ_btn_on_png");
    eqSegment.eqButton.offImage = load ("EQ_btn_off_png");
    bypassSegment.bypassButton.coverImage = load ("BypassCover1_png");
    bypassSegment.bypassButton.normalImage = load ("bypass1_png");
    bypassSegment.bypassButton.downImage = load ("bypass_down1_png");
    presetSegment.presetButton.normalImage = load ("presetBtn1_png");
    presetSegment.presetButton.downImage = load ("presetBtn_down1_png");
    informationSegment.infoButton.panelImage = load ("InfoBg_png");
    informationSegment.infoButton.logoImage = load ("QX_logo_png");
    informationSegment.infoButton.logoHoverImage = load ("QX_logo_down_png");
}

void VelariAudioProcessorEditor::childrenChanged()
{
    // JUCE calls childrenChanged whenever a child is added or removed, including the
    // addAndMakeVisible calls of the constructor, so it is the pending flag that decides whether
    // there is anything to do.
    applyPendingPreset();
}

void VelariAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto& input = ioSegment.inputSlider;
    auto& output = ioSegment.outputSlider;

    // The other gain moves by the opposite amount. Its notification arrives later and
    // outside the gesture, so the two sliders do not echo each other.
    if (ioSegment.linkButton.getToggleState() && slider == gainInUsersHand)
    {
        // Dragging the input from 0 to 3 takes an output of -2 to -5. The slider limits what it is
        // given, so at the end of its range the other gain stops while the dragged one goes on.
        if (slider == &input)
            output.setValue (output.getValue() - (input.getValue() - lastInputValue), juce::sendNotificationAsync);
        else if (slider == &output)
            input.setValue (input.getValue() - (output.getValue() - lastOutputValue), juce::sendNotificationAsync);
    }

    // Updated on every change, linked or not, so that the next difference covers one step only.
    // The other slider's value has already moved by now, so its late notification finds no
    // difference left.
    lastInputValue = input.getValue();
    lastOutputValue = output.getValue();
}

void VelariAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    // Only a gain being dragged leads the link. A change that arrives from the host's automation
    // without a drag also reaches sliderValueChanged, but leaves the other gain alone.
    gainInUsersHand = slider;
}

void VelariAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    // If the other slider has been picked up in the meantime, the end of this drag must not take
    // the role from it.
    if (slider == gainInUsersHand)
        gainInUsersHand = nullptr;
}

void VelariAudioProcessorEditor::applyPendingPreset()
{
    if (! presetSegment.presetPending)
        return;

    // Cleared before the preset is applied, so that a nested call finds nothing to do. An id
    // without a preset also uses up the request and changes no control.
    presetSegment.presetPending = false;

    if (const auto* preset = findFactoryPreset (presetSegment.selectedPresetId))
        applyPreset (*preset);
}

void VelariAudioProcessorEditor::applyPreset (const FactoryPreset& preset)
{
    namespace ids = parameter_ids;

    // Through the controls, so that they move and their attachments tell the host as
    // under the mouse.
    applyFactoryPreset (preset, [this] (std::string_view id, float value) {
        // Switch values arrive as floats, and anything above 0.5 counts as on. An id that matches
        // no branch is passed over.
        if (id == ids::ioLinkSwitch)
            ioSegment.linkButton.setToggleState (value > 0.5f, juce::sendNotification);
        else if (id == ids::depthEqSwitch)
            eqSegment.eqButton.setToggleState (value > 0.5f, juce::sendNotification);
        else if (id == ids::depth)
            depthSegment.depthSlider.setValue (value, juce::sendNotificationAsync);
        else if (id == ids::depthEq)
            eqSegment.eqSlider.setValue (value, juce::sendNotificationAsync);
        // The gains' notifications arrive later and must find nothing for the link to
        // follow, even once it is switched on.
        else if (id == ids::inputGain)
        {
            ioSegment.inputSlider.setValue (value, juce::sendNotificationAsync);
            // With a preset gain of 3 the later notification computes 3 - 3 = 0, so the output
            // stays where the preset puts it.
            lastInputValue = value;
        }
        else if (id == ids::outputGain)
        {
            ioSegment.outputSlider.setValue (value, juce::sendNotificationAsync);
            // The same for the other direction: the input must not follow the output's jump to its
            // preset value.
            lastOutputValue = value;
        }
    });
}

void VelariAudioProcessorEditor::setHoverTooltips (bool on)
{
    // Settings that cannot be written still leave this window's tooltips so.
    user_settings::setHoverTooltips (on);
    focusIndicator.setHoverTooltips (on);
}

std::unique_ptr<juce::ComponentTraverser> VelariAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<EditorFocusTraverser> (*this);
}

bool VelariAudioProcessorEditor::keyStateChanged (bool isKeyDown)
{
    if (isKeyDown)
        focusIndicator.keyboardUsed();
    return false;
}

bool VelariAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    auto* focused = getCurrentlyFocusedComponent();
    auto& info = informationSegment.infoButton;

    if (key == juce::KeyPress::escapeKey && info.getToggleState())
    {
        info.setToggleState (false, juce::sendNotification);
        return true;
    }

    // The editor itself has the keyboard after a click on its background.
    if (focused == this && key.getKeyCode() == juce::KeyPress::tabKey)
    {
        const auto order = keyboardFocusOrder (*this);
        (key.getModifiers().isShiftDown() ? order.back() : order.front())->grabKeyboardFocus();
        return true;
    }

    // Return is the button's own; Space is the keyboard's usual press as well.
    if (key == juce::KeyPress::spaceKey)
        if (auto* button = dynamic_cast<juce::Button*> (focused); button != nullptr && isParentOf (button))
        {
            button->triggerClick();
            return true;
        }

    return false;
}

void VelariAudioProcessorEditor::coverChanged (juce::Button& toggle, const juce::String& what)
{
    // onStateChange also tells of the pointer's coming and going.
    bool& wasOn = &toggle == &bypassSegment.bypassButton ? bypassWasOn : infoWasOpen;
    if (toggle.getToggleState() == wasOn)
        return;

    wasOn = toggle.getToggleState();
    keepFocusReachable();

    if (&toggle == &bypassSegment.bypassButton)
        juce::AccessibilityHandler::postAnnouncement (wasOn ? "Bypassed. Press Bypass to continue." : "Bypass off.",
                                                      juce::AccessibilityHandler::AnnouncementPriority::high);
    else
        juce::AccessibilityHandler::postAnnouncement (wasOn ? what + " open." : what + " closed.",
                                                      juce::AccessibilityHandler::AnnouncementPriority::medium);
}

void VelariAudioProcessorEditor::keepFocusReachable()
{
    auto* focused = getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == this || ! isParentOf (focused))
        return;

    const auto order = keyboardFocusOrder (*this);
    if (std::find (order.begin(), order.end(), focused) != order.end())
        return;

    auto& info = informationSegment;
    juce::Component* target = order.front();

    // The panel opened from its wordmark goes on at its link; closed, back to the wordmark.
    if (info.infoButton.getToggleState() && ! bypassSegment.bypassButton.getToggleState())
    {
        info.manualLink.setEnabled (true);
        target = &info.manualLink;
    }
    else if (focused == &info.manualLink)
    {
        target = &info.infoButton;
    }

    target->grabKeyboardFocus();
}
