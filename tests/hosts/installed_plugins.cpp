/*
 * Scans for plug-ins, plays a tone through each one whose name matches and turns the outcome into
 * an exit status. checkInstalledPlugins parses the arguments, gets a format from makeFormat, and
 * for each match creates an instance and passes it to play, which returns an empty string on
 * success or the problem as text. Names that pass are collected and compared with the expected
 * ones at the end, so one failure does not stop the rest from being tried.
 */
#include "installed_plugins.h"

#include "hosted_blocks.h"
#include "lv2_format_under_test.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Given folders, an LV2 installed elsewhere must not stand in for the bundles in them.
std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name, const juce::FileSearchPath& folders)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    if (name != "LV2")
        return nullptr;
    // Without folders the format is made under the real HOME and so sees the installed bundles.
    if (folders.getNumPaths() == 0)
        return std::make_unique<juce::LV2PluginFormat>();

    juce::Array<juce::File> bundles;
    for (int i = 0; i < folders.getNumPaths(); ++i)
        bundles.addArray (folders[i].findChildFiles (juce::File::findDirectories, false, "*.lv2"));
    return makeLv2FormatFor (bundles);
}

// A second of a tone through the plug-in: the output must be finite and, once the
// latency has passed, not silent.
juce::String play (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (rate, blockSize);
    // processInBlocks needs whole blocks: 94 of 512 samples make 48128, just over a second at 48
    // kHz.
    juce::AudioBuffer<float> input (2, blockSize * 94);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));

    const auto output = processInBlocks (instance, input, blockSize);
    instance.releaseResources();

    float tailPeak = 0.0f;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const float v = output.getSample (c, i);
            // Checked over the whole output, because std::max below would pass over a NaN and
            // leave tailPeak unchanged.
            if (! std::isfinite (v))
                return "non-finite output";
            // Only the second half counts, from sample 24064 or about 0.5 s, so a delay shorter
            // than that is not taken for silence.
            if (i >= output.getNumSamples() / 2)
                tailPeak = std::max (tailPeak, std::abs (v));
        }
    return tailPeak > 0.01f ? juce::String() : "silent output";
}
} // namespace

int checkInstalledPlugins (const juce::StringArray& arguments)
{
    juce::StringArray expected;
    juce::FileSearchPath folders;
    // Index 0 is the format, so options start at 1; --expect also consumes the argument after it.
    for (int i = 1; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--expect")
            expected.add (arguments[++i]);
        else
            folders.add (juce::File (arguments[i]));
    }

    auto format = makeFormat (arguments[0], folders);
    if (format == nullptr)
    {
        std::cerr << "give the format, VST3 or LV2\n";
        return 2;
    }
    // JUCE's LV2 format loads the default folders when it is made, and one made for
    // folders has loaded their bundles: searching again only reloads them.
    const bool alreadyLoaded = arguments[0] == "LV2";
    // Kept even when the scan below gets an empty path, since the not-found message prints it.
    const auto searched = folders.getNumPaths() > 0 ? folders : format->getDefaultLocationsToSearch();
    if (expected.isEmpty())
        expected.add ("The Brummel");

    int failures = 0;
    juce::StringArray played;
    for (const auto& file : format->searchPathsForPlugins (alreadyLoaded ? juce::FileSearchPath() : searched, true, false))
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format->findAllTypesForFile (descriptions, file);
        for (const auto* description : descriptions)
        {
            // A prefix match, so "The Brummel (Mono)" is tested as well; other plug-ins are
            // skipped without counting as failures.
            if (! description->name.startsWith ("The Brummel"))
                continue;

            juce::String error;
            auto instance = format->createInstanceFromDescription (*description, rate, blockSize, error);
            if (instance == nullptr)
            {
                std::cout << "FAIL cannot load " << description->name << " from " << file << ": " << error << "\n";
                ++failures;
                continue;
            }
            if (const auto problem = play (*instance); problem.isNotEmpty())
            {
                std::cout << "FAIL " << description->name << ": " << problem << "\n";
                ++failures;
                continue;
            }
            std::cout << "loaded " << description->pluginFormatName << " \"" << description->name << "\" version \""
                      << description->version << "\" from " << description->fileOrIdentifier << "\n";
            // Reached only after sound came out, so an expected plug-in that fails above is also
            // reported as not found below.
            played.add (description->name);
        }
    }

    // Names are compared whole here: "The Brummel (Mono)" does not satisfy an expected "The
    // Brummel".
    for (const auto& name : expected)
        if (! played.contains (name))
        {
            std::cout << "FAIL \"" << name << "\" not found in " << searched.toString() << "\n";
            ++failures;
        }
    // 1 means a plug-in failed or was missing, while 2 above is kept for an unknown format.
    return failures == 0 ? 0 : 1;
}
