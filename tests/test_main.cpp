#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // The editor reads the user's settings: the tests keep theirs in a folder of their
    // own, so that a size chosen on this machine changes nothing here and the tests
    // never write the user's.
    const juce::TemporaryFile configHome;
    configHome.getFile().createDirectory();
#ifdef _WIN32
    _wputenv_s (L"XDG_CONFIG_HOME", configHome.getFile().getFullPathName().toWideCharPointer());
#else
    setenv ("XDG_CONFIG_HOME", configHome.getFile().getFullPathName().toRawUTF8(), 1);
#endif

    // The parameter tree runs a timer, and editors need a message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    configHome.getFile().deleteRecursively();
    return result;
}
