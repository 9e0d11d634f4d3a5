#pragma once

#include <juce_core/juce_core.h>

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
} // namespace vst3_bundle
