#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

// A host's stream for the component's state, with the faults hosts' streams have: short
// reads, a size that is not the stream's, reads that fail from some point on or report
// an error with every read, a seek that fails, writes that store less than they were
// given or fail.
namespace vst3_boundary
{
using namespace Steinberg;

class HostStream final : public IBStream, public ISizeableStream
{
public:
    static constexpr size_t never = std::numeric_limits<size_t>::max();

    explicit HostStream (std::string b = {}) : bytes (std::move (b)) {}

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (requested, FUnknown::iid) || FUnknownPrivate::iidEqual (requested, IBStream::iid))
        {
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }

        if (sizeable && FUnknownPrivate::iidEqual (requested, ISizeableStream::iid))
        {
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;

        if (position >= failReadsFrom)
            return kResultFalse;

        const auto n = std::min ({ (size_t) std::max (numBytes, 0), bytes.size() - std::min (position, bytes.size()),
                                   failReadsFrom - position, readPiece });
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, n);

        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        return errorWithEveryRead ? kResultFalse : kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (failWrites || numBytes < 0)
            return kResultFalse;

        const auto n = std::min ((size_t) numBytes, capacity - std::min (capacity, bytes.size()));
        bytes.append (static_cast<const char*> (buffer), n);
        position = bytes.size();
        if (numBytesWritten != nullptr)
            *numBytesWritten = (int32) n;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        if (failSeek)
            return kResultFalse;

        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                       : (int64) bytes.size();
        position = (size_t) std::clamp<int64> (base + pos, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = (int64) position;
        return kResultTrue;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = (int64) position;
        return kResultTrue;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = claimedSize >= 0 ? claimedSize : (int64) bytes.size();
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64) override { return kResultFalse; }

    std::string bytes;
    size_t position = 0;

    size_t readPiece = never;        // the most one read brings
    size_t failReadsFrom = never;    // reads fail, bringing nothing, from this position on
    bool errorWithEveryRead = false; // as some hosts' streams: an error with the bytes
    bool failSeek = false;
    bool sizeable = true;
    int64 claimedSize = -1;  // the size the stream gives; -1: its true size
    size_t capacity = never; // what writes store at most; they report what they stored
    bool failWrites = false;
};
} // namespace vst3_boundary
