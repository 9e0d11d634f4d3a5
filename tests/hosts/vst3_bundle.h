#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <stdexcept>

// The built plug-in: the build passes the path of the library inside the bundle, and
// hosts are given the bundle folder three levels up.
namespace vst3_bundle
{
inline juce::File library()
{
    return juce::File (BRUMMEL_VST3_BINARY);
}

inline juce::File folder()
{
    return library().getParentDirectory().getParentDirectory().getParentDirectory();
}

// The bundle's one plug-in through JUCE's VST3 hosting, prepared as a host prepares it.
inline std::unique_ptr<juce::AudioPluginInstance> loadPrepared (double rate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, folder().getFullPathName());
    if (types.size() != 1)
        throw std::runtime_error ("expected one plug-in in the bundle");

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    if (instance == nullptr)
        throw std::runtime_error ("could not load the plug-in: " + error.toStdString());

    instance->prepareToPlay (rate, blockSize);
    return instance;
}
} // namespace vst3_bundle
