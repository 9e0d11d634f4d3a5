#include "plugin/formats/vst3/arrangements.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vst3_entry
{
using namespace Steinberg;

namespace
{
using Side = ArrangedChannels::Side;

// Whether some bus brings more channels than were arranged; the framework judges any
// other mismatch itself.
enum class Fit
{
    asArranged,
    more,
    // Covers a bus with too few channels as well, which trimming cannot mend.
    unknown
};

// One narrow or unknown bus settles the whole side, however wide the others are. With 2 and 1
// channels arranged, buses of 2 and 2 give more, but 1 and 2 give unknown.
Fit fit (const Vst::AudioBusBuffers* buses, int32 count, const Side& arranged)
{
    if (count > maxBuses || (buses == nullptr && count > 0))
        return Fit::unknown;

    auto result = Fit::asArranged;

    for (int32 bus = 0; bus < count; ++bus)
    {
        const auto expected = arranged.channels[(size_t) bus].load();

        if (expected < 0 || buses[bus].numChannels < expected)
            return Fit::unknown;

        if (buses[bus].numChannels > expected)
            result = Fit::more;
    }

    return result;
}

// Needs a side that fit() did not call unknown: only then is count within the copy and each
// arranged number no larger than the host's. Just the bus structs are copied; the samples stay in
// the host's buffers.
Vst::AudioBusBuffers* trim (Vst::AudioBusBuffers* buses, int32 count, const Side& arranged, BusCopies& copy)
{
    if (buses == nullptr)
        return nullptr;

    for (int32 bus = 0; bus < count; ++bus)
    {
        copy[(size_t) bus] = buses[bus];
        copy[(size_t) bus].numChannels = arranged.channels[(size_t) bus].load();
    }

    return copy.data();
}

// The buses the framework reads of a side: those up to the first that has channels but
// no array for them.
int32 frameworkBuses (const Vst::AudioBusBuffers* buses, int32 count)
{
    int32 read = 0;
    // The SDK keeps channelBuffers32 and channelBuffers64 in one union, so this test serves either
    // sample size. If the second of three buses has 2 channels and no array, read is 1.
    while (read < count && ! (buses[read].channelBuffers32 == nullptr && buses[read].numChannels > 0))
        ++read;
    return read;
}

// As the framework judges a side's buses (in its validateLayouts): no more than it has,
// each activated one with the channels arranged and every one of them there, and no
// activated bus left out.
bool frameworkRefuses (const Vst::AudioBusBuffers* buses, int32 count, const Side& arranged)
{
    const auto known = arranged.buses.load();
    const auto read = frameworkBuses (buses, count);

    if (read > known)
        return true;

    for (int32 bus = 0; bus < std::min (known, (int32) maxBuses); ++bus)
    {
        if (! arranged.active[(size_t) bus])
            continue;

        // The test against read comes first, as buses may hold no entry at this index. An
        // arrangement stored as -1 matches no real channel count, so an active bus with one is
        // refused.
        if (bus >= read || buses[bus].numChannels != arranged.channels[(size_t) bus].load())
            return true;

        for (int32 c = 0; c < buses[bus].numChannels; ++c)
            if (buses[bus].channelBuffers32[c] == nullptr)
                return true;
    }

    return false;
}

// A side's buses as arranged, every channel one of channels; null if some bus's
// arrangement is unknown or wider than the stand-ins.
Vst::AudioBusBuffers* standIns (const Side& arranged, const std::array<void*, maxChannels>& channels, BusCopies& copy)
{
    const auto buses = arranged.buses.load();
    if (buses > maxBuses)
        return nullptr;

    for (int32 bus = 0; bus < buses; ++bus)
    {
        const auto count = arranged.channels[(size_t) bus].load();
        if (count < 0 || count > maxChannels)
            return nullptr;

        copy[(size_t) bus] = {};
        copy[(size_t) bus].numChannels = count;
        copy[(size_t) bus].channelBuffers32 = reinterpret_cast<Vst::Sample32**> (const_cast<void**> (channels.data()));
    }

    return copy.data();
}

void clear (Vst::AudioBusBuffers& bus, int32 channel, const Vst::ProcessData& data)
{
    if (data.symbolicSampleSize == Vst::kSample64)
    {
        if (bus.channelBuffers64 != nullptr && bus.channelBuffers64[channel] != nullptr)
            std::memset (bus.channelBuffers64[channel], 0, sizeof (double) * (size_t) data.numSamples);
    }
    else if (bus.channelBuffers32 != nullptr && bus.channelBuffers32[channel] != nullptr)
    {
        std::memset (bus.channelBuffers32[channel], 0, sizeof (float) * (size_t) data.numSamples);
    }
}
} // namespace

void ArrangedChannels::read (Vst::IComponent& component, Vst::IAudioProcessor& processor)
{
    for (auto [dir, side] : { std::pair<Vst::BusDirection, Side*> { Vst::kInput, &inputs },
                              std::pair<Vst::BusDirection, Side*> { Vst::kOutput, &outputs } })
    {
        side->buses = component.getBusCount (Vst::kAudio, dir);

        // Goes through all the slots, not just the buses there are, so that a bus since removed
        // does not keep its old count.
        for (int32 bus = 0; bus < maxBuses; ++bus)
        {
            Vst::SpeakerArrangement arrangement = 0;
            const bool known = bus < side->buses && processor.getBusArrangement (dir, bus, arrangement) == kResultTrue;
            side->channels[(size_t) bus] = known ? Vst::SpeakerArr::getChannelCount (arrangement) : -1;
        }
    }
}

void ArrangedChannels::activated (Vst::BusDirection dir, int32 index, bool state) noexcept
{
    if (index >= 0 && index < maxBuses)
        (dir == Vst::kInput ? inputs : outputs).active[(size_t) index] = state;
}

void ArrangedChannels::prepare (int32 maxBlock)
{
    silence.assign ((size_t) std::max (maxBlock, 1), 0.0);
    discarded.assign (silence.size(), 0.0);
    // The pointers are set after both assigns, which may move the vectors' memory.
    silentChannels.fill (silence.data());
    discardedChannels.fill (discarded.data());
}

tresult ArrangedChannels::process (Vst::IAudioProcessor& processor, Vst::ProcessData& data) const
{
    const auto inputFit = fit (data.inputs, data.numInputs, inputs);
    const auto outputFit = fit (data.outputs, data.numOutputs, outputs);
    // Both sides must be known before either is trimmed. Stereo in as arranged with two outputs
    // for one arranged is trimmed; were an input bus too narrow, neither side would be.
    const bool trims = inputFit != Fit::unknown && outputFit != Fit::unknown && (inputFit == Fit::more || outputFit == Fit::more);

    BusCopies ins {}, outs {}, silentIns {}, discardedOuts {};
    auto arranged = data;

    if (trims)
    {
        arranged.inputs = trim (data.inputs, data.numInputs, inputs, ins);
        arranged.outputs = trim (data.outputs, data.numOutputs, outputs, outs);
    }

    // Judged after trimming, since a surplus channel alone would make the framework refuse the
    // side. If standIns() returns null, the side goes on as it is.
    if (frameworkRefuses (arranged.inputs, arranged.numInputs, inputs))
    {
        if (auto* silent = standIns (inputs, silentChannels, silentIns))
        {
            arranged.inputs = silent;
            arranged.numInputs = inputs.buses;
        }
    }

    // The framework clears outputs it refuses once it has processed the block, which may
    // have its inputs in the same buffers.
    auto* refused = arranged.outputs;
    int32 refusedBuses = 0;

    if (frameworkRefuses (arranged.outputs, arranged.numOutputs, outputs))
    {
        if (auto* discarding = standIns (outputs, discardedChannels, discardedOuts))
        {
            refusedBuses = frameworkBuses (arranged.outputs, arranged.numOutputs);
            arranged.outputs = discarding;
            arranged.numOutputs = outputs.buses;
        }
    }

    const auto result = processor.process (arranged);

    for (int32 bus = 0; bus < refusedBuses; ++bus)
        for (int32 c = 0; c < refused[bus].numChannels; ++c)
            clear (refused[bus], c, data);

    if (! trims)
        return result;

    for (int32 bus = 0; bus < data.numOutputs; ++bus)
    {
        auto& host = data.outputs[bus];
        // The framework was given copies instead of the host's bus structs, so flags it sets on
        // outs have to be carried back.
        host.silenceFlags = outs[(size_t) bus].silenceFlags;

        // With one channel arranged and two from the host, only channel 1 is cleared. This waits
        // until the block is processed, as the host may use the same buffer for an input.
        for (int32 c = outs[(size_t) bus].numChannels; c < host.numChannels; ++c)
            clear (host, c, data);
    }

    return result;
}
} // namespace vst3_entry
