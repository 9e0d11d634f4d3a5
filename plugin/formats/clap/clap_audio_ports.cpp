/*
 * Describes the single main port on each side, mono for one channel and stereo for any other
 * count.
 */
#include "plugin/formats/clap/clap_audio_ports.h"

#include <cstdio>

uint32_t clap_audio_ports::count (bool) noexcept
{
    return 1;
}

bool clap_audio_ports::get (int channels, uint32_t index, bool isInput, clap_audio_port_info_t& info) noexcept
{
    if (index != 0)
        return false;

    info = {};
    info.id = 0;
    std::snprintf (info.name, sizeof (info.name), "%s", isInput ? "Input" : "Output");
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = (uint32_t) channels;
    info.port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // Pairs with the opposite side's port, whose ID is also 0.
    info.in_place_pair = 0;
    return true;
}
