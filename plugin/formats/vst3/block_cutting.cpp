/*
 * Prepares the bus arrays of a host's block for reading and for cutting. walkable empties a side
 * that fails its check, in a copy of the block's data, while canCut also holds the side to the
 * size of the fixed arrays. moveAlong indexes those arrays unchecked, so canCut must have passed
 * first. It starts from the host's own pointers at each call, so offsets count from the block's
 * start and do not add up.
 */
#include "plugin/formats/vst3/block_cutting.h"

namespace vst3_entry
{
using namespace Steinberg;

namespace
{
bool isWalkable (const Vst::AudioBusBuffers* buses, int32 count) noexcept
{
    // A null array is accepted with a count of 0, which is a side without buses.
    if (count < 0 || (buses == nullptr && count > 0))
        return false;

    for (int32 bus = 0; bus < count; ++bus)
        if (buses[bus].numChannels < 0)
            return false;

    return true;
}
} // namespace

Vst::ProcessData walkable (const Vst::ProcessData& host, int32 sampleSize) noexcept
{
    auto data = host;
    data.symbolicSampleSize = sampleSize;

    if (! isWalkable (data.inputs, data.numInputs))
        data.inputs = nullptr, data.numInputs = 0;

    if (! isWalkable (data.outputs, data.numOutputs))
        data.outputs = nullptr, data.numOutputs = 0;

    return data;
}

bool canCut (const Vst::AudioBusBuffers* buses, int32 count) noexcept
{
    if (count < 0 || count > maxBuses || (buses == nullptr && count > 0))
        return false;

    for (int32 bus = 0; bus < count; ++bus)
        if (buses[bus].numChannels < 0 || buses[bus].numChannels > maxChannels)
            return false;

    return true;
}

Vst::AudioBusBuffers* moveAlong (Vst::AudioBusBuffers* buses, int32 count, int32 offset, size_t sampleBytes,
                                 BusCopies& copy, ChannelCopies& channels) noexcept
{
    if (buses == nullptr)
        return nullptr;

    for (int32 bus = 0; bus < count; ++bus)
    {
        auto& b = copy[(size_t) bus];
        b = buses[bus];

        // Both sample sizes share the one pointer to the channels.
        auto** host = reinterpret_cast<char**> (buses[bus].channelBuffers32);
        if (host == nullptr)
            continue;

        // The offset is in bytes: 512 samples of 4 bytes move a pointer by 2048. A null channel
        // stays null.
        for (int32 c = 0; c < b.numChannels; ++c)
            channels[(size_t) bus][(size_t) c] = host[c] != nullptr ? host[c] + (size_t) offset * sampleBytes : nullptr;

        // The copied bus now points into channels, so both arrays must outlive the piece's
        // processing.
        b.channelBuffers32 = reinterpret_cast<Vst::Sample32**> (channels[(size_t) bus].data());
    }

    return copy.data();
}
} // namespace vst3_entry
