#pragma once

// A block's parameter changes as one piece of a cut block sees them. The framework is
// handed the host's changes through these: only their finite points (a host's NaN or
// infinity leaves a parameter as it was), and a queue's points in the order of their
// offsets, whatever order the host sent them in.

#include "plugin/formats/vst3/com.h"

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>

namespace vst3_entry
{
// Where a piece lies in the host's block: from start to end, and whether it is the
// block's first or last (a block that is not cut is both).
struct Piece
{
    Steinberg::int32 start = 0, end = 0;
    bool first = true, last = true;
};

// A host's queue of one parameter's changes as one piece of a block sees it: its finite
// points that fall in the piece, counted from the piece's start. Points before the block
// belong to its first piece, points after it to its last.
class QueuePiece final : public vst3_com::Lent<Steinberg::Vst::IParamValueQueue>
{
public:
    void show (Steinberg::Vst::IParamValueQueue* queue, const Piece& shown) noexcept
    {
        source = queue;
        piece = shown;
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return source->getParameterId(); }
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override;

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

private:
    // Calls visit (host's index, offset, value) for each point of the piece until it
    // returns true.
    template <typename Visit>
    bool forEachPoint (Visit&& visit);

    Steinberg::Vst::IParamValueQueue* source = nullptr;
    Piece piece;
};

// A block's parameter changes as one piece of it sees them.
class ChangesPiece final : public vst3_com::Lent<Steinberg::Vst::IParameterChanges>
{
public:
    static constexpr int maxQueues = 64; // in one block; the plug-in has 8 parameters

    void show (Steinberg::Vst::IParameterChanges* changes, const Piece& shown) noexcept
    {
        source = changes;
        piece = shown;
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32& index) override
    {
        index = -1;
        return nullptr;
    }

private:
    Steinberg::Vst::IParameterChanges* source = nullptr;
    Piece piece;
    std::array<QueuePiece, maxQueues> queues;
};
} // namespace vst3_entry
