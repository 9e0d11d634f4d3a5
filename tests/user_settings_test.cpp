#include "editor/user_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// XDG_CONFIG_HOME set to a folder for one test, in Unicode, and set back afterwards.
class ConfigHome
{
public:
    explicit ConfigHome (const juce::String& path)
        : previous (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
    {
        set (path);
    }

    ~ConfigHome() { set (previous); }

private:
    static void set (const juce::String& path)
    {
#ifdef _WIN32
        _wputenv_s (L"XDG_CONFIG_HOME", path.toWideCharPointer());
#else
        setenv ("XDG_CONFIG_HOME", path.toRawUTF8(), 1);
#endif
    }

    const juce::String previous;
};
} // namespace

// Users' folders are named in their own languages, and the editor keeps its settings
// there all the same: written where the folder is and read back from it.
TEST (UserSettings, AreKeptInAFolderNamedInAnyLanguage)
{
    const juce::TemporaryFile root;
    ASSERT_TRUE (root.getFile().createDirectory());

    for (const char* name : { u8"Müller", u8"Настройки пользователя", u8"ユーザー 設定" })
    {
        const auto home = root.getFile().getChildFile (juce::String::fromUTF8 (name));
        const ConfigHome configHome (home.getFullPathName());

        ASSERT_TRUE (user_settings::setWindowSize (150)) << name;
        EXPECT_EQ (user_settings::windowSize(), 150) << name;

        const auto written = home.findChildFiles (juce::File::findFiles, true, "*");
        ASSERT_EQ (written.size(), 1) << name;
        EXPECT_EQ (written[0], home.getChildFile ("Tessary").getChildFile ("The Brummel").getChildFile ("settings.xml"))
            << name;
    }

    root.getFile().deleteRecursively();
}

#ifdef _WIN32
// Without XDG_CONFIG_HOME, as nearly every Windows user is: the roaming application data
// of the user's own profile, whatever the user is called.
TEST (UserSettings, AreInTheUsersRoamingApplicationDataOnWindows)
{
    const ConfigHome configHome ({});
    const juce::File appData (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}));
    ASSERT_TRUE (appData.isDirectory()) << appData.getFullPathName();
    EXPECT_EQ (user_settings::file(),
               appData.getChildFile ("Tessary").getChildFile ("The Brummel").getChildFile ("settings.xml"));
}
#endif
