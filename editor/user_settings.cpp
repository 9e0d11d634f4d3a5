#include "editor/user_settings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

namespace user_settings
{
namespace
{
constexpr const char* windowSizeKey = "windowSize";
constexpr const char* hoverTooltipsKey = "hoverTooltips";

juce::PropertiesFile open()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 0; // written at once: the next instance may open any moment
    return juce::PropertiesFile (file(), options);
}
} // namespace

bool isWindowSize (int percent)
{
    return std::find (std::begin (windowSizes), std::end (windowSizes), percent) != std::end (windowSizes);
}

juce::File file()
{
    // The XDG rule: an absolute $XDG_CONFIG_HOME, else ~/.config; on Windows the user's
    // roaming application data (%APPDATA%) instead of the latter. Read in Unicode: the
    // folder may be named in any language (Windows' getenv gives the system's code page).
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
#if JUCE_WINDOWS
    const auto fallback = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    const auto fallback = juce::File ("~/.config");
#endif
    const auto base = juce::File::isAbsolutePath (configHome) ? juce::File (configHome) : fallback;
    return base.getChildFile ("Tessary").getChildFile ("The Brummel").getChildFile ("settings.xml");
}

int windowSize()
{
    const int stored = open().getIntValue (windowSizeKey, defaultWindowSize);
    return isWindowSize (stored) ? stored : defaultWindowSize;
}

bool setWindowSize (int percent)
{
    if (! isWindowSize (percent))
        return false;

    if (! file().getParentDirectory().createDirectory())
        return false;

    auto settings = open();
    settings.setValue (windowSizeKey, percent);
    return settings.saveIfNeeded() && ! settings.needsToBeSaved();
}

bool hoverTooltips()
{
    return open().getBoolValue (hoverTooltipsKey, false);
}

bool setHoverTooltips (bool on)
{
    if (! file().getParentDirectory().createDirectory())
        return false;

    auto settings = open();
    settings.setValue (hoverTooltipsKey, on);
    return settings.saveIfNeeded() && ! settings.needsToBeSaved();
}
} // namespace user_settings
