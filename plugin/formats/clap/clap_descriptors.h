#pragma once

#include <clap/plugin.h>

// The two plug-ins in the file, stereo and mono, as the LV2 bundle has them, each known
// by the identity the other formats give the host.
namespace clap_descriptors
{
inline constexpr uint32_t count = 2;

// nullptr past the last.
const clap_plugin_descriptor_t* get (uint32_t index) noexcept;

// The descriptor with this ID, or nullptr.
const clap_plugin_descriptor_t* find (const char* id) noexcept;

// 1 or 2, by the descriptor.
int channelsOf (const clap_plugin_descriptor_t& descriptor) noexcept;
} // namespace clap_descriptors
