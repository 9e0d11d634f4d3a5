#pragma once

#include <clap/ext/audio-ports.h>

// One main input and one main output of the plug-in's channel count, which the host may
// give as one buffer.
namespace clap_audio_ports
{
uint32_t count (bool isInput) noexcept;
bool get (int channels, uint32_t index, bool isInput, clap_audio_port_info_t& info) noexcept;
} // namespace clap_audio_ports
