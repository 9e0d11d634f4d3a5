#include "editor/preset_segment.h"

#include "editor/editor.h"
#include "editor/image_pipeline.h"
#include "plugin/factory_presets.h"

float presetMenuScale = 1.0f;

PresetImageBtn::PresetImageBtn()
    : normalImage (editor_images::loadHalved ("presetBtn1_png")), downImage (editor_images::loadHalved ("presetBtn_down1_png"))
{
}

void PresetImageBtn::paintButton (juce::Graphics& g, bool, bool)
{
    editor_images::drawCentred (g, getState() == juce::Button::buttonDown ? downImage : normalImage, getWidth(), getHeight(), scale);
}

PresetCustomComponent::PresetCustomComponent (const juce::String& t, int k)
    : juce::PopupMenu::CustomComponent (true), text (t), kind (k)
{
}

void PresetCustomComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = (int) (95.0f * presetMenuScale);
    idealHeight = (int) ((kind == 2 ? 25.0f : 7.0f) * presetMenuScale);
}

void PresetCustomComponent::paint (juce::Graphics& g)
{
    const float s = presetMenuScale;
    g.setFont (13.0f * s);

    if (kind != 2)
        return;

    // The menu wraps the row in an item of its own, which knows about the highlight.
    if (auto* wrapper = dynamic_cast<juce::PopupMenu::CustomComponent*> (getParentComponent()))
    {
        if (wrapper->isItemHighlighted())
        {
            g.setColour (juce::Colour (0xff54545e));
            g.fillRoundedRectangle (4.0f * s, 2.5f * s, 87.0f * s, 20.0f * s, 4.0f * s);
        }
    }

    g.setColour (juce::Colour (0xffffffff));
    g.drawText (text, (int) (7.0f * s), 0, (int) (95.0f * s), (int) (25.0f * s), juce::Justification::centredLeft, true);
}

void PresetPopupMenuLaF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (0x99cccccc));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 7.5f * scale);
}

int PresetPopupMenuLaF::getPopupMenuBorderSize()
{
    return 0;
}

PresetSegment::PresetSegment (VelariAudioProcessorEditor& e) : editor (&e)
{
    addAndMakeVisible (presetButton);
    // A transparent menu background makes the menu window non-opaque, so only the
    // rounded body shows.
    menuLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00ffffff));
    presetButton.onClick = [this] { showPresetMenu(); };
}

PresetSegment::~PresetSegment()
{
    // An editor closed with the menu open: take the menu down while the editor that
    // holds its anchor is still whole.
    if (menuAnchor != nullptr)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        menuAnchor.reset();
    }
}

void PresetSegment::paint (juce::Graphics&)
{
    presetButton.setBounds (0, 0, getWidth(), getHeight());
}

void PresetSegment::showPresetMenu()
{
    const float s = scale;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);

    menuRows.clear();
    const auto addRow = [&] (int id, const juce::String& text, int kind, int height, bool triggers) {
        menuRows.push_back (std::make_unique<PresetCustomComponent> (text, kind));
        menu.addCustomItem (id, *menuRows.back(), (int) (95.0f * s), height, triggers);
    };

    addRow (998, {}, 1, (int) (7.0f * s), false);

    for (const auto& preset : factoryPresets)
        addRow (preset.id, preset.name, 2, (int) (25.0f * s), true);

    addRow (999, {}, 3, (int) (7.0f * s), false);

    // The menu opens inside the plug-in window, within this square, at the pointer.
    menuAnchor = std::make_unique<juce::Component>();

    if (editor != nullptr)
    {
        editor->addAndMakeVisible (*menuAnchor);
        menuAnchor->setBounds ((int) (79.0f * s), (int) (55.0f * s), (int) (180.0f * s), (int) (180.0f * s));
    }

    auto options = juce::PopupMenu::Options()
                       .withMinimumWidth ((int) (95.0f * s))
                       .withStandardItemHeight ((int) (25.0f * s))
                       .withMaximumNumColumns (1)
                       .withParentComponent (menuAnchor.get());

    if (selectedPresetId != 0)
        options = options.withInitiallySelectedItem (selectedPresetId);

    // Plug-ins may not run a modal loop, so the rest happens when the menu has closed.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<PresetSegment> (this)] (int result) {
        if (safeThis != nullptr)
            safeThis->menuClosed (result);
    });
}

void PresetSegment::menuClosed (int result)
{
    selectedPresetId = result;

    if (result != 0 && editor != nullptr)
    {
        presetPending = true;
        editor->childrenChanged();
    }

    menuAnchor.reset();
}
