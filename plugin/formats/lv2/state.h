#pragma once

// The plug-in's saved state, between the host and the framework. The framework's
// restore takes any string and reports success, whether or not the state reader takes
// the block; its decoder asks for the string's declared size unchecked, and a damaged
// session's -5 or 4294967295 would abort the host. So the string is checked and decoded
// here, as the framework decodes it, and the block handed to the processor only when the
// reader takes it; otherwise the host learns of the failure and the instance keeps its
// values. The processor has no programs, so the framework's program property has
// nothing to restore.

#include "lv2/state/state.h"
#include "lv2/urid/urid.h"

#include <cstddef>

class VelariAudioProcessor;

namespace lv2_entry
{
// Whether the framework can decode a saved state string, "<size>.<characters>", into a
// block the state reader may take: the size in plain digits, no more than the
// characters carry and no more than the reader's largest block.
bool isDecodable (const char* text, size_t size) noexcept;

class StateRestore
{
public:
    explicit StateRestore (const LV2_URID_Map& map);

    // Restores the host's state into the processor. A preset of port values alone has no
    // state and leaves it as it is.
    LV2_State_Status operator() (VelariAudioProcessor& processor, LV2_State_Retrieve_Function retrieve,
                                 LV2_State_Handle state) const;

private:
    LV2_URID key = 0, stringType = 0;
};
} // namespace lv2_entry
