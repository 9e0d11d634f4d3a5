#pragma once

// The host's atom events as the framework and we may read them: both step through a
// sequence and an object by the sizes they hold. An event that runs past its sequence
// ends the sequence there (the next one cannot be found), and an object whose properties
// run past it is left out, as is a patch:Set that sets nothing (see isUnusableSet). A
// sequence with nothing to leave out is passed as it is; a copy keeps what fits in our
// buffer.

#include "lv2/atom/atom.h"
#include "lv2/urid/urid.h"

#include <cstdint>
#include <vector>

namespace lv2_entry
{
class EventFilter
{
public:
    explicit EventFilter (const LV2_URID_Map& map);

    // The host's sequence, or our copy of what is to be kept of it; anything that is no
    // sequence as it is.
    const LV2_Atom_Sequence* kept (const LV2_Atom_Sequence* host) noexcept;

private:
    bool isKept (const LV2_Atom& body) const noexcept;
    bool isWhole (const LV2_Atom& atom) const noexcept;
    bool isUnusableSet (const LV2_Atom& body) const noexcept;

    std::vector<uint64_t> copy = std::vector<uint64_t> (65536 / sizeof (uint64_t), 0); // atoms are 64-bit aligned

    struct
    {
        LV2_URID sequence = 0, object = 0, blank = 0, patchSet = 0, patchProperty = 0, patchValue = 0, urid = 0;
        LV2_URID floatType = 0, doubleType = 0, boolType = 0, intType = 0, longType = 0;
    } urids;
};
} // namespace lv2_entry
