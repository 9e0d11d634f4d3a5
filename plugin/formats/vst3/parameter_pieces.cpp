#include "plugin/formats/vst3/parameter_pieces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vst3_entry
{
using namespace Steinberg;

template <typename Visit>
bool QueuePiece::forEachPoint (Visit&& visit)
{
    const auto points = source->getPointCount();

    for (int32 i = 0; i < points; ++i)
    {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;

        if (source->getPoint (i, offset, value) != kResultTrue || ! std::isfinite (value))
            continue;

        if ((offset >= piece.start || piece.first) && (offset < piece.end || piece.last) && visit (i, offset, value))
            return true;
    }

    return false;
}

int32 PLUGIN_API QueuePiece::getPointCount()
{
    int32 count = 0;
    forEachPoint ([&count] (int32, int32, Vst::ParamValue) {
        ++count;
        return false;
    });
    return count;
}

// The points by their offsets in the host's block, points at one offset in the host's
// order: the framework takes the last point as the value a block ends at, which is the
// latest one's, as in a block that is cut. Found from the last down, as the framework
// asks for the last alone.
tresult PLUGIN_API QueuePiece::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    const auto count = getPointCount();
    if (index < 0 || index >= count)
        return kResultFalse;

    using Key = std::pair<int32, int32>; // offset, then the host's index
    auto below = Key { std::numeric_limits<int32>::max(), std::numeric_limits<int32>::max() };
    bool found = false;

    for (int32 rank = count - 1; rank >= index; --rank)
    {
        auto latest = Key { std::numeric_limits<int32>::min(), -1 };
        found = false;

        forEachPoint ([&] (int32 i, int32 offset, Vst::ParamValue v) {
            const auto key = Key { offset, i };
            if (key < below && (! found || key > latest))
            {
                latest = key;
                value = v;
                found = true;
            }
            return false;
        });

        below = latest;
    }

    sampleOffset = std::clamp (below.first, piece.start, piece.end - 1) - piece.start;
    return found ? kResultTrue : kResultFalse;
}

int32 PLUGIN_API ChangesPiece::getParameterCount()
{
    return std::clamp (source->getParameterCount(), 0, maxQueues);
}

Vst::IParamValueQueue* PLUGIN_API ChangesPiece::getParameterData (int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;

    auto* queue = source->getParameterData (index);
    if (queue == nullptr)
        return nullptr;

    auto& shown = queues[(size_t) index];
    shown.show (queue, piece);
    return &shown;
}
} // namespace vst3_entry
