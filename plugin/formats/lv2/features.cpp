/*
 * Builds the feature list for the framework from the host's, with the options replaced by a copy
 * whose maximum block length is bounded. Neither the feature array nor an entry's URI may be null.
 */
#include "plugin/formats/lv2/features.h"

#include "plugin/formats/host_limits.h"

#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"

namespace lv2_entry
{
BoundedFeatures::BoundedFeatures (const LV2_Feature* const* features, const LV2_URID_Map& map)
{
    const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    const auto longType = map.map (map.handle, LV2_ATOM__Long);
    const auto* hostOptions = featureData<const LV2_Options_Option> (features, LV2_OPTIONS__options);

    for (auto o = hostOptions; o != nullptr && o->key != 0 && o->value != nullptr; ++o)
    {
        if (o->key != key)
        {
            options.push_back (*o);
            continue;
        }

        // Stays -1 for a value of another type or size, which the bound turns into 16384, as it
        // does 0 or 20000; 512 stays 512.
        int64_t announced = -1;
        if (o->type == intType && o->size == sizeof (int32_t))
            announced = *static_cast<const int32_t*> (o->value);
        else if (o->type == longType && o->size == sizeof (int64_t))
            announced = *static_cast<const int64_t*> (o->value);

        maxBlock = host_limits::boundedBlockLength (announced);
        options.push_back ({ o->context, o->subject, key, sizeof (int32_t), intType, &maxBlock });
    }

    // The zero key ends the array. It has to go in before data() is taken, since a later push_back
    // could move the options.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    optionsFeature = { LV2_OPTIONS__options, options.data() };

    for (auto f = features; *f != nullptr; ++f)
        list.push_back (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 ? &optionsFeature : *f);

    list.push_back (nullptr);
}
} // namespace lv2_entry
