#pragma once

#include <juce_core/juce_core.h>

// What a host sees after installation: finds The Brummel by scanning folders as a host
// does (the format's default folders when none are given), loads every plug-in found,
// runs audio through it and prints one line per plug-in with its version. The status is
// non-zero unless each expected name was found, loaded and gave sound.
// Usage: brummel_vst3_host_tests --installed VST3|LV2 [--expect NAME]... [FOLDER]...
int checkInstalledPlugins (const juce::StringArray& arguments);
