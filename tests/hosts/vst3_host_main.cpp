#include "installed_plugins.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // The plug-ins' editors read the user's settings (the window size): the tests keep
    // theirs in a folder of their own, so that a size chosen on this machine changes
    // nothing here.
    const juce::TemporaryFile configHome;
    configHome.getFile().createDirectory();
    setenv ("XDG_CONFIG_HOME", configHome.getFile().getFullPathName().toRawUTF8(), 1);

    // The hosting side needs a message manager of its own, as any host has.
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc > 1 && juce::String (argv[1]) == "--installed")
        return checkInstalledPlugins (juce::StringArray (argv + 2, argc - 2));

    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    configHome.getFile().deleteRecursively();
    return result;
}
