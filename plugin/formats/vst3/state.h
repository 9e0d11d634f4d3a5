#pragma once

#include "plugin/formats/vst3/com.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ibstream.h>

#include <cstddef>
#include <vector>

// The VST3 component's state between a host's stream and the framework.
//
// The framework writes the plug-in's saved block, then an int64 0, its own private data
// (the host's bypass, as a value tree), that data's size as an int64 and the 15 bytes
// "JUCEPrivateData". Reading, it trusts the size it finds before those bytes, and it
// trusts the host's stream: it asks for the stream's size and writes every read to the
// start of its buffer, so a stream that lies about its size or reads in pieces loses
// the state, and a size that runs past the data reads outside it. So the host's stream
// is read here, whole, checked, and the framework is handed a stream of its own layout
// that holds nothing the state reader would not take.
namespace vst3_state
{
// Reads a host's stream from its start to its end, however little each read brings and
// whatever size the stream claims. False when the stream cannot go to its start, a read
// reports more than was asked, or the stream holds more than any state of ours.
bool readWhole (Steinberg::IBStream& stream, std::vector<char>& bytes);

// What the framework is to read for a state a host gave: the plug-in's block, and the
// private data if it is what the framework writes (other private data is left out, so
// the host's bypass stays as it is), in the framework's layout. A bare block, as the
// VST3 preset files hold, is taken too. Empty when the state reader would not take the
// block or the layout is broken: nothing is to change.
std::vector<char> frameworkState (const juce::AudioProcessorValueTreeState& state, const std::vector<char>& bytes);

// Writes all the bytes to a host's stream; false if the stream fails or stores less.
bool writeWhole (Steinberg::IBStream& stream, const std::vector<char>& bytes);

// A stream over bytes in memory, for the framework to read from or write to.
// Owned by whoever made it, for the length of one call into the framework.
class MemoryStream final : public vst3_com::Lent<Steinberg::IBStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> b) : bytes (std::move (b)) {}

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    std::vector<char> bytes;

private:
    size_t position = 0;
};
} // namespace vst3_state
