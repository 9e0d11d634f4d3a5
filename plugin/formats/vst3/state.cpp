#include "plugin/formats/vst3/state.h"

#include "plugin/state.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vst3_state
{
using namespace Steinberg;

namespace
{
constexpr char magic[] = "JUCEPrivateData";
constexpr size_t magicLength = sizeof (magic) - 1;
constexpr size_t sizeField = sizeof (int64);

// The largest block the state reader takes, a tail with room for private data far
// beyond the framework's few dozen bytes, and one byte more to tell that a stream is
// longer.
constexpr size_t largestState = 8 + (size_t) plugin_state::maximumTextLength + 1 + 2 * sizeField + 4096 + magicLength;

// The private data the framework writes: the host's bypass, off or on.
const std::vector<std::vector<char>>& frameworkPrivateData()
{
    static const auto forms = [] {
        std::vector<std::vector<char>> result;

        for (const bool bypassed : { false, true })
        {
            juce::ValueTree tree (magic);
            tree.setProperty ("Bypass", juce::var (bypassed), nullptr);
            juce::MemoryOutputStream out;
            tree.writeToStream (out);
            const auto* data = static_cast<const char*> (out.getData());
            result.emplace_back (data, data + out.getDataSize());
        }

        return result;
    }();

    return forms;
}

void appendInt64 (std::vector<char>& bytes, uint64 value)
{
    for (size_t i = 0; i < sizeField; ++i)
        bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
}
} // namespace

bool readWhole (IBStream& stream, std::vector<char>& bytes)
{
    bytes.clear();

    if (stream.seek (0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
        return false;

    constexpr size_t piece = 1 << 16;

    for (;;)
    {
        const auto wanted = std::min (piece, largestState + 1 - bytes.size());
        const auto start = bytes.size();
        bytes.resize (start + wanted);

        // A read that brings nothing ends the stream. One that reports an error but
        // brings bytes is taken at its word about the bytes, as some hosts' streams
        // report an error with every read; what a failing stream left out shows in what
        // it brought, and a state cut short is not one the checks below take.
        int32 got = 0;
        stream.read (bytes.data() + start, (int32) wanted, &got);

        if (got < 0 || (size_t) got > wanted)
            return false;

        bytes.resize (start + (size_t) got);

        if (got == 0)
            break;

        if (bytes.size() > largestState)
            return false;
    }

    return bytes.size() <= largestState;
}

std::vector<char> frameworkState (const juce::AudioProcessorValueTreeState& state, const std::vector<char>& bytes)
{
    const auto size = bytes.size();
    const auto* data = bytes.data();
    size_t blockSize = size;
    const char* privateData = nullptr;
    size_t privateSize = 0;

    if (size >= magicLength + sizeField && std::memcmp (data + size - magicLength, magic, magicLength) == 0)
    {
        const auto declared = (uint64) juce::ByteOrder::littleEndianInt64 (data + size - magicLength - sizeField);
        const auto room = size - magicLength - sizeField;

        // The size must leave room for the int64 0 before the private data.
        if (room < sizeField || declared > room - sizeField)
            return {};

        privateSize = (size_t) declared;
        blockSize = room - sizeField - privateSize;
        privateData = data + blockSize + sizeField;

        if (juce::ByteOrder::littleEndianInt64 (data + blockSize) != 0)
            return {};
    }

    // The state reader's own checks, and no bytes after the block's stored length of
    // text and its terminating zero: a stream cut inside the tail leaves the block whole
    // and part of the tail behind.
    if (blockSize <= 8 || blockSize > (size_t) std::numeric_limits<int>::max()
        || ! plugin_state::isTaken (state, data, (int) blockSize)
        || blockSize - 9 > (size_t) juce::ByteOrder::littleEndianInt (data + 4))
        return {};

    const auto& known = frameworkPrivateData();
    const bool keepPrivate = std::any_of (known.begin(), known.end(), [&] (const std::vector<char>& form) {
        // memcmp takes no null pointer, even for no bytes, and privateData is null without a tail.
        return form.size() == privateSize && (privateSize == 0 || std::memcmp (form.data(), privateData, privateSize) == 0);
    });

    std::vector<char> result (data, data + blockSize);
    appendInt64 (result, 0);

    if (keepPrivate)
        result.insert (result.end(), privateData, privateData + privateSize);

    appendInt64 (result, keepPrivate ? (uint64) privateSize : 0);
    result.insert (result.end(), magic, magic + magicLength);
    return result;
}

bool writeWhole (IBStream& stream, const std::vector<char>& bytes)
{
    size_t done = 0;

    while (done < bytes.size())
    {
        const auto wanted = (int32) std::min (bytes.size() - done, (size_t) std::numeric_limits<int32>::max());

        // A stream that does not report the count is taken at its result.
        int32 written = -1;
        if (stream.write (const_cast<char*> (bytes.data() + done), wanted, &written) != kResultOk)
            return false;

        if (written == -1)
            written = wanted;

        if (written <= 0 || written > wanted)
            return false;

        done += (size_t) written;
    }

    return true;
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    const auto n = std::min ((size_t) std::max (numBytes, 0), bytes.size() - position);
    if (n > 0)
        std::memcpy (buffer, bytes.data() + position, n);

    position += n;

    if (numBytesRead != nullptr)
        *numBytesRead = (int32) n;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;

    const auto n = (size_t) numBytes;
    if (n > 0)
    {
        bytes.resize (std::max (bytes.size(), position + n));
        std::memcpy (bytes.data() + position, buffer, n);
    }

    position += n;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                  : (int64) bytes.size();
    position = (size_t) std::clamp<int64> (base + pos, 0, (int64) bytes.size());

    if (result != nullptr)
        *result = (int64) position;

    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = (int64) position;
    return kResultTrue;
}
} // namespace vst3_state
