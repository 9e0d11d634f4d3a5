#pragma once

// A host's block as the framework can take it. The framework walks the buses of the
// sample size it was set up for, and sizes its buffers for setupProcessing's maximum
// block, overrunning them when a host sends a longer block, as some do. So a side whose
// buses cannot be walked is handed on as none, and a block longer than the maximum is
// handed on in pieces of it, as if the host had cut the stream there.

#include "plugin/formats/vst3/parameter_pieces.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <array>

namespace vst3_entry
{
constexpr int maxBuses = 8;
constexpr int maxChannels = 32; // per bus, in a block that is cut

using BusCopies = std::array<Steinberg::Vst::AudioBusBuffers, maxBuses>;
using ChannelCopies = std::array<std::array<void*, maxChannels>, maxBuses>;

// The block with the sample size the framework was set up for and a side whose buses
// cannot be walked (a negative count, no array for a count, a bus of fewer than no
// channels) as none: the input is heard as silence, and the output, which has nowhere to
// go, is not written.
Steinberg::Vst::ProcessData walkable (const Steinberg::Vst::ProcessData& host, Steinberg::int32 sampleSize) noexcept;

// Whether a side's buses are few enough, with few enough channels, to be cut.
bool canCut (const Steinberg::Vst::AudioBusBuffers* buses, Steinberg::int32 count) noexcept;

// The buses with each channel's pointer moved on by offset samples of sampleBytes.
Steinberg::Vst::AudioBusBuffers* moveAlong (Steinberg::Vst::AudioBusBuffers* buses, Steinberg::int32 count,
                                            Steinberg::int32 offset, size_t sampleBytes, BusCopies& copy,
                                            ChannelCopies& channels) noexcept;

// Hands process (data, piece) the block in pieces of at most limit samples, each with
// its buses, events and context moved along; stops at a piece that fails. The pieces'
// silence flags were their own: none is claimed for the whole.
template <typename Process>
Steinberg::tresult processInPieces (Steinberg::Vst::ProcessData& data, Steinberg::int32 limit, Process&& process)
{
    using namespace Steinberg;

    if (data.numSamples <= limit)
        return process (data, Piece { 0, data.numSamples, true, true });

    if (! canCut (data.inputs, data.numInputs) || ! canCut (data.outputs, data.numOutputs))
        return kInvalidArgument;

    BusCopies ins {}, outs {};
    ChannelCopies inChannels {}, outChannels {};
    Vst::ProcessContext context {};
    auto piece = data;
    tresult result = kResultOk;
    const size_t sampleBytes = data.symbolicSampleSize == Vst::kSample64 ? sizeof (Vst::Sample64) : sizeof (Vst::Sample32);

    for (int32 done = 0; done < data.numSamples; done += piece.numSamples)
    {
        piece.numSamples = std::min (limit, data.numSamples - done);
        piece.inputs = moveAlong (data.inputs, data.numInputs, done, sampleBytes, ins, inChannels);
        piece.outputs = moveAlong (data.outputs, data.numOutputs, done, sampleBytes, outs, outChannels);
        piece.inputEvents = done == 0 ? data.inputEvents : nullptr;

        if (data.processContext != nullptr)
        {
            context = *data.processContext;
            context.projectTimeSamples += done;
            context.continousTimeSamples += done; // sic, the SDK's name
            piece.processContext = &context;
        }

        const auto end = done + piece.numSamples;
        result = process (piece, Piece { done, end, done == 0, end == data.numSamples });
        if (result != kResultOk)
            break;
    }

    for (int32 bus = 0; bus < data.numOutputs; ++bus)
        data.outputs[bus].silenceFlags = 0;

    return result;
}
} // namespace vst3_entry
