#include "editor/preset_segment.h"

#include "editor/editor.h"
#include "editor/image_pipeline.h"
#include "editor/user_settings.h"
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

std::unique_ptr<juce::AccessibilityHandler> PresetImageBtn::createAccessibilityHandler()
{
    // Its click opens the menu, so pressing it and asking for its menu are the same.
    return accessible_controls::buttonHandler (*this, juce::AccessibilityRole::button, {}, [this] { triggerClick(); });
}

PresetCustomComponent::PresetCustomComponent (const juce::String& t, int k, bool tick)
    : juce::PopupMenu::CustomComponent (k == 2), text (t), kind (k), ticked (tick)
{
}

int PresetCustomComponent::heightOf (int kind)
{
    switch (kind)
    {
        case 2:
        case 5: return 25;
        case 4: return 9;
        default: return 7;
    }
}

void PresetCustomComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = (int) (95.0f * presetMenuScale);
    idealHeight = (int) ((float) heightOf (kind) * presetMenuScale);
}

void PresetCustomComponent::paint (juce::Graphics& g)
{
    const float s = presetMenuScale;
    g.setFont (13.0f * s);

    if (kind == 4)
    {
        g.setColour (juce::Colour (0x66ffffff));
        g.fillRect (8.0f * s, 4.0f * s, 79.0f * s, juce::jmax (1.0f, s));
        return;
    }

    if (kind != 2 && kind != 5)
        return;

    // A row given as a plain component is wrapped in an item of the menu's own, which
    // knows about the highlight; the row that opens the sizes is such an item itself.
    const auto* wrapper = dynamic_cast<juce::PopupMenu::CustomComponent*> (getParentComponent());
    if (isItemHighlighted() || (wrapper != nullptr && wrapper->isItemHighlighted()))
    {
        g.setColour (juce::Colour (0xff54545e));
        g.fillRoundedRectangle (4.0f * s, 2.5f * s, 87.0f * s, 20.0f * s, 4.0f * s);
    }

    g.setColour (juce::Colour (0xffffffff));
    g.drawText (text, (int) (7.0f * s), 0, (int) (95.0f * s), (int) (25.0f * s), juce::Justification::centredLeft, true);

    if (kind == 5)
    {
        // The sizes open to the side.
        juce::Path arrow;
        arrow.addTriangle (80.0f * s, 8.5f * s, 80.0f * s, 16.5f * s, 85.0f * s, 12.5f * s);
        g.fillPath (arrow);
    }
    else if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (74.0f * s, 12.5f * s);
        tick.lineTo (77.5f * s, 16.0f * s);
        tick.lineTo (84.0f * s, 9.0f * s);
        g.strokePath (tick, juce::PathStrokeType (1.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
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

void PresetPopupMenuLaF::preparePopupMenuWindow (juce::Component& menuWindow)
{
    // Without a compositing window manager the framework makes every menu opaque and
    // paints it white beneath the translucent body. Ours is drawn inside the plug-in's
    // own window, which paints its panel beneath, so it needs no window support to be
    // see-through. A menu on the desktop of its own keeps the framework's choice.
    if (menuWindow.getParentComponent() != nullptr)
        menuWindow.setOpaque (false);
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
    const auto addRow = [&] (juce::PopupMenu& m, int id, const juce::String& text, int kind, bool ticked = false) {
        menuRows.push_back (std::make_unique<PresetCustomComponent> (text, kind, ticked));
        m.addCustomItem (id, *menuRows.back(), (int) (95.0f * s), (int) ((float) PresetCustomComponent::heightOf (kind) * s), kind == 2);

        // What a screen reader reads for the row; the row draws its text and tick itself.
        if (kind == 2)
            for (juce::PopupMenu::MenuItemIterator items (m); items.next();)
                if (auto& item = items.getItem(); item.itemID == id)
                {
                    item.text = text;
                    item.isTicked = ticked;
                }
    };

    addRow (menu, 998, {}, 1);

    for (const auto& preset : factoryPresets)
        addRow (menu, preset.id, preset.name, 2);

    // The window's size, remembered for every new window.
    auto sizes = std::make_unique<juce::PopupMenu>();
    sizes->setLookAndFeel (&menuLookAndFeel);
    addRow (*sizes, 996, {}, 1);
    const int current = editor != nullptr ? editor->getWindowSize() : user_settings::defaultWindowSize;
    for (const int percent : user_settings::windowSizes)
        addRow (*sizes, windowSizeIdBase + percent, juce::String (percent) + "%", 2, percent == current);
    addRow (*sizes, 997, {}, 3);

    addRow (menu, 995, {}, 4);
    menu.addCustomItem (994, std::make_unique<PresetCustomComponent> ("Size", 5), std::move (sizes), "Size");
    addRow (menu, tooltipsId, "Tooltips", 2, editor != nullptr && editor->getHoverTooltips());
    addRow (menu, 999, {}, 3);

    // The menu opens inside the plug-in window, within this area, at the pointer; the
    // sizes open beside it.
    menuAnchor = std::make_unique<juce::Component>();

    if (editor != nullptr)
    {
        editor->addAndMakeVisible (*menuAnchor);
        // The framework keeps a menu 24 pixels shorter than its parent before it scrolls.
        menuAnchor->setBounds ((int) (79.0f * s), (int) (55.0f * s), (int) (280.0f * s), (int) (224.0f * s));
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
    // A size or the tooltips are no preset: the last preset stays the one the menu marks.
    if (result == tooltipsId)
    {
        if (editor != nullptr)
            editor->setHoverTooltips (! editor->getHoverTooltips());
    }
    else if (result > windowSizeIdBase)
    {
        if (editor != nullptr)
            editor->setWindowSize (result - windowSizeIdBase);
    }
    else
    {
        selectedPresetId = result;

        if (result != 0 && editor != nullptr)
        {
            presetPending = true;
            editor->childrenChanged();
        }
    }

    menuAnchor.reset();
}
