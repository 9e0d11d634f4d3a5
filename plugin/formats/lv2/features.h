#pragma once

// The host's features as the framework reads them during its instantiation: with the
// host's maximum block length bounded, as the framework sizes its buffers for it (see
// plugin/formats/host_limits.h).

#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/urid/urid.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace lv2_entry
{
// The data of the feature of that URI, null if the host gave none.
template <typename Data>
Data* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<Data*> ((*f)->data);

    return nullptr;
}

struct BoundedFeatures
{
    BoundedFeatures (const LV2_Feature* const* features, const LV2_URID_Map& map);

    BoundedFeatures (const BoundedFeatures&) = delete; // the list points into the options
    BoundedFeatures& operator= (const BoundedFeatures&) = delete;

    int32_t maxBlock = 0; // 0 while the host gave none
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature {};
    std::vector<const LV2_Feature*> list;
};
} // namespace lv2_entry
