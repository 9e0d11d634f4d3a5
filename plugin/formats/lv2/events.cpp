#include "plugin/formats/lv2/events.h"

#include "lv2/atom/util.h"
#include "lv2/patch/patch.h"

#include <cmath>

namespace lv2_entry
{
namespace
{
constexpr size_t padded (size_t size) noexcept
{
    return (size + 7) & ~(size_t) 7;
}

// Visits the events of a sequence up to the first that runs past its end; returns
// whether there was none.
template <typename Visit>
bool forEachWholeEvent (const LV2_Atom_Sequence& sequence, Visit&& visit) noexcept
{
    const auto* body = reinterpret_cast<const uint8_t*> (&sequence.body);
    const size_t size = sequence.atom.size;

    for (size_t offset = sizeof (LV2_Atom_Sequence_Body); offset < size;)
    {
        const auto room = size - offset;
        const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body + offset);

        if (room < sizeof (LV2_Atom_Event) || event->body.size > room - sizeof (LV2_Atom_Event))
            return false;

        visit (*event);
        offset += padded (sizeof (LV2_Atom_Event) + event->body.size);
    }

    return true;
}
} // namespace

EventFilter::EventFilter (const LV2_URID_Map& map)
{
    const auto mapped = [&map] (const char* uri) { return map.map (map.handle, uri); };
    urids = { mapped (LV2_ATOM__Sequence), mapped (LV2_ATOM__Object), mapped (LV2_ATOM__Blank), mapped (LV2_PATCH__Set),
              mapped (LV2_PATCH__property), mapped (LV2_PATCH__value), mapped (LV2_ATOM__URID), mapped (LV2_ATOM__Float),
              mapped (LV2_ATOM__Double), mapped (LV2_ATOM__Bool), mapped (LV2_ATOM__Int), mapped (LV2_ATOM__Long) };
}

const LV2_Atom_Sequence* EventFilter::kept (const LV2_Atom_Sequence* host) noexcept
{
    if (host == nullptr || host->atom.type != urids.sequence)
        return host;

    bool keepsAll = true;
    const bool whole = forEachWholeEvent (*host, [&] (const LV2_Atom_Event& event) { keepsAll = keepsAll && isKept (event.body); });

    if (whole && keepsAll)
        return host;

    const auto capacity = (uint32_t) (copy.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (copy.data());
    sequence->atom = { sizeof (LV2_Atom_Sequence_Body), host->atom.type };
    sequence->body = host->body;

    forEachWholeEvent (*host, [&] (const LV2_Atom_Event& event) {
        if (isKept (event.body))
            lv2_atom_sequence_append_event (sequence, capacity, &event);
    });

    return sequence;
}

bool EventFilter::isKept (const LV2_Atom& body) const noexcept
{
    return isWhole (body) && ! isUnusableSet (body);
}

// Whether an object's properties lie within it (anything else is whole once its event
// is).
bool EventFilter::isWhole (const LV2_Atom& atom) const noexcept
{
    if (atom.type != urids.object && atom.type != urids.blank)
        return true;

    if (atom.size < sizeof (LV2_Atom_Object_Body))
        return false;

    const auto* body = reinterpret_cast<const uint8_t*> (&atom + 1);

    for (size_t offset = sizeof (LV2_Atom_Object_Body); offset < atom.size;)
    {
        const auto room = atom.size - offset;
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*> (body + offset);

        if (room < sizeof (LV2_Atom_Property_Body) || property->value.size > room - sizeof (LV2_Atom_Property_Body))
            return false;

        offset += padded (sizeof (LV2_Atom_Property_Body) + property->value.size);
    }

    return true;
}

// A patch:Set that sets nothing: its property is missing or no URID, or its value is
// missing, no number of a type the framework reads, or no finite number. The framework
// would pass over the first kinds at an assertion (after reading from a null atom for a
// missing value), and clamp a value that is no finite number to an end of the range.
bool EventFilter::isUnusableSet (const LV2_Atom& body) const noexcept
{
    if (body.type != urids.object && body.type != urids.blank)
        return false;

    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&body);
    if (object->body.otype != urids.patchSet)
        return false;

    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;

    // The first of each, as the framework queries them.
    LV2_ATOM_OBJECT_FOREACH (object, p)
    {
        if (p->key == urids.patchProperty && property == nullptr)
            property = &p->value;
        if (p->key == urids.patchValue && value == nullptr)
            value = &p->value;
    }

    if (property == nullptr || property->type != urids.urid || value == nullptr)
        return true;

    const auto is = [value] (LV2_URID type, size_t size) { return value->type == type && value->size == size; };

    if (is (urids.floatType, sizeof (float)))
        return ! std::isfinite (reinterpret_cast<const LV2_Atom_Float*> (value)->body);
    if (is (urids.doubleType, sizeof (double)))
        return ! std::isfinite (reinterpret_cast<const LV2_Atom_Double*> (value)->body);

    return ! (is (urids.boolType, sizeof (int32_t)) || is (urids.intType, sizeof (int32_t)) || is (urids.longType, sizeof (int64_t)));
}
} // namespace lv2_entry
