#pragma once

#include <juce_core/juce_core.h>

// The user's own settings of the editor, shared by every instance of the plug-in and the
// Standalone: a small XML file under the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config), read when an editor opens and written when the
// user changes a setting. Nothing here is read or written on the audio thread.
namespace user_settings
{
// The window sizes the user can choose, in per cent of 720 × 480.
inline constexpr int windowSizes[] = { 100, 125, 150, 175, 200 };
inline constexpr int defaultWindowSize = 100;

bool isWindowSize (int percent);

juce::File file();

// The chosen size; the default when nothing usable is stored.
int windowSize();

// Remembers a size for every new editor; anything but one of windowSizes is ignored.
// Returns whether it was written.
bool setWindowSize (int percent);

// Whether tooltips show on mouse hover; off unless the user turned them on.
bool hoverTooltips();
bool setHoverTooltips (bool on);
} // namespace user_settings
