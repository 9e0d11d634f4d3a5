#include "installed_plugins.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // The hosting side needs a message manager of its own, as any host has.
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc > 1 && juce::String (argv[1]) == "--installed")
        return checkInstalledPlugins (juce::StringArray (argv + 2, argc - 2));

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
