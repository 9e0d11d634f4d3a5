#pragma once

#include "editor/bypass_segment.h"
#include "editor/depth_segment.h"
#include "editor/eq_segment.h"
#include "editor/information_segment.h"
#include "editor/io_segment.h"
#include "editor/keyboard_focus.h"
#include "editor/preset_segment.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VelariAudioProcessor;
struct FactoryPreset;

// The plug-in window: a 720 × 480 panel of six segments, drawn at the size the user
// chooses (100 to 200 %) times the scale factor a HiDPI host asks for. The frame is never
// dragged to another size. Layout is done in paint, so anything that changes the layout
// repaints the editor. Besides the attachments it runs the input/output link and applies
// the factory presets.
class VelariAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Slider::Listener
{
public:
    static constexpr int editorWidth = 720;
    static constexpr int editorHeight = 480;

    VelariAudioProcessorEditor (VelariAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~VelariAudioProcessorEditor() override;

    void childrenChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    // The host's scale factor for HiDPI screens: the window is drawn at that many times
    // the chosen size instead of being magnified.
    void setScaleFactor (float newScale) override;

    // The user's size choice, in per cent (one of user_settings::windowSizes); it is
    // remembered for every new editor.
    void setWindowSize (int percent);
    int getWindowSize() const noexcept { return windowSize; }

    // Tooltips on mouse hover, remembered for every new editor; off by default.
    void setHoverTooltips (bool on);
    bool getHoverTooltips() const noexcept { return focusIndicator.hoverTooltips(); }

    // As the preset menu does; the sliders' notifications are asynchronous, so the
    // parameters follow once the message loop has run.
    void applyPreset (const FactoryPreset& preset);

    VelariAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    IOSegment ioSegment;
    DepthSegment depthSegment;
    EqSegment eqSegment;
    BypassSegment bypassSegment;

    // Declared after the segments that hold their controls, so they go first: an
    // attachment unregisters from its control when it is destroyed.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> depthAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> depthEqAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> depthEqSwitchAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> ioLinkAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    juce::Image backgroundImage;
    juce::ImageButton backgroundButton;
    InformationSegment informationSegment;
    PresetSegment presetSegment;
    // Last, so that it goes first: it listens to the whole window.
    FocusIndicator focusIndicator { *this };

    float scale = 1.0f;
    // The gains the link last saw; the link moves the other gain by the difference.
    double lastInputValue = 0.0;
    double lastOutputValue = 0.0;
    // The gain slider the user is moving. The link follows the user's gestures only: the
    // host's changes (automation, its presets, a restored project) reach the sliders
    // too, and must arrive as the host sent them.
    const juce::Slider* gainInUsersHand = nullptr;

private:
    void applyPendingPreset();
    // Hands scale to every part that draws, holds the images for it and sizes the window.
    void applyScale();
    void holdImagesForScale();
    // A cover opened or closed: the keyboard focus moves to what is still reachable.
    void keepFocusReachable();
    // Bypass and the information panel changed state.
    void coverChanged (juce::Button& toggle, const juce::String& announcement);

    int windowSize = 100;
    float hostScale = 1.0f;
    int imagesHeldReduction = 2;
    bool bypassWasOn = false;
    bool infoWasOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelariAudioProcessorEditor)
};
