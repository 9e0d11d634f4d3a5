#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>

#include <unistd.h>

// JUCE's LV2 hosting loads ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 before any folder
// it is given, and lilv keeps the first plug-in of a URI it meets (unless a later one has
// a newer version): an installed copy of The Brummel would stand in for the bundles under
// test. So the format is made while HOME names a folder whose .lv2 links to those
// bundles, which lilv then meets first. The folder lives as long as the process.
inline std::unique_ptr<juce::LV2PluginFormat> makeLv2FormatFor (const juce::Array<juce::File>& bundles)
{
    struct Home
    {
        // One per process: tests run side by side, and each removes its own at exit.
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("brummel-lv2-home-" + juce::String (getpid()), "", false);
        ~Home() { folder.deleteRecursively(); }
    };
    static Home home;

    const auto lv2 = home.folder.getChildFile (".lv2");
    lv2.createDirectory();
    for (const auto& bundle : bundles)
        bundle.createSymbolicLink (lv2.getChildFile (bundle.getFileName()), true);

    const auto* previous = std::getenv ("HOME");
    const juce::String saved (previous != nullptr ? previous : "");
    setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
    auto format = std::make_unique<juce::LV2PluginFormat>();
    if (previous != nullptr)
        setenv ("HOME", saved.toRawUTF8(), 1);
    else
        unsetenv ("HOME");
    return format;
}
