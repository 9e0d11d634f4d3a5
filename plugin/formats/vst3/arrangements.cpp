#include "plugin/formats/vst3/arrangements.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cstring>
#include <utility>

namespace vst3_entry
{
using namespace Steinberg;

namespace
{
using Counts = std::array<std::atomic<int32>, maxBuses>;

// Whether some bus brings more channels than were arranged; the framework judges any
// other mismatch itself.
enum class Fit
{
    asArranged,
    more,
    unknown
};

Fit fit (const Vst::AudioBusBuffers* buses, int32 count, const Counts& arranged)
{
    if (count > maxBuses || (buses == nullptr && count > 0))
        return Fit::unknown;

    auto result = Fit::asArranged;

    for (int32 bus = 0; bus < count; ++bus)
    {
        const auto expected = arranged[(size_t) bus].load();

        if (expected < 0 || buses[bus].numChannels < expected)
            return Fit::unknown;

        if (buses[bus].numChannels > expected)
            result = Fit::more;
    }

    return result;
}

Vst::AudioBusBuffers* trim (Vst::AudioBusBuffers* buses, int32 count, const Counts& arranged, BusCopies& copy)
{
    if (buses == nullptr)
        return nullptr;

    for (int32 bus = 0; bus < count; ++bus)
    {
        copy[(size_t) bus] = buses[bus];
        copy[(size_t) bus].numChannels = arranged[(size_t) bus].load();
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
    for (auto [dir, counts] : { std::pair<Vst::BusDirection, Counts*> { Vst::kInput, &inputs },
                                std::pair<Vst::BusDirection, Counts*> { Vst::kOutput, &outputs } })
    {
        for (int32 bus = 0; bus < maxBuses; ++bus)
        {
            Vst::SpeakerArrangement arrangement = 0;
            const bool known = bus < component.getBusCount (Vst::kAudio, dir)
                               && processor.getBusArrangement (dir, bus, arrangement) == kResultTrue;
            (*counts)[(size_t) bus] = known ? Vst::SpeakerArr::getChannelCount (arrangement) : -1;
        }
    }
}

tresult ArrangedChannels::process (Vst::IAudioProcessor& processor, Vst::ProcessData& data) const
{
    const auto inputFit = fit (data.inputs, data.numInputs, inputs);
    const auto outputFit = fit (data.outputs, data.numOutputs, outputs);

    if (inputFit == Fit::unknown || outputFit == Fit::unknown || (inputFit == Fit::asArranged && outputFit == Fit::asArranged))
        return processor.process (data);

    BusCopies ins {}, outs {};
    auto arranged = data;
    arranged.inputs = trim (data.inputs, data.numInputs, inputs, ins);
    arranged.outputs = trim (data.outputs, data.numOutputs, outputs, outs);

    const auto result = processor.process (arranged);

    for (int32 bus = 0; bus < data.numOutputs; ++bus)
    {
        auto& host = data.outputs[bus];
        host.silenceFlags = outs[(size_t) bus].silenceFlags;

        for (int32 c = outs[(size_t) bus].numChannels; c < host.numChannels; ++c)
            clear (host, c, data);
    }

    return result;
}
} // namespace vst3_entry
