#pragma once

#include "../hosts/vst3_raw_host.h"
#include "host_stream.h"

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vst3_boundary
{
constexpr int32 maxBlock = 512;

// The component's state as a well-behaved stream stores it.
inline std::string savedState (vst3_raw::Plugin& plugin)
{
    HostStream stream;
    if (plugin.component->getState (&stream) != kResultOk)
        throw std::runtime_error ("getState failed");
    return stream.bytes;
}

// The parameter the framework marks as the host's bypass.
inline Vst::ParamID hostBypass (vst3_raw::Plugin& plugin)
{
    for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        plugin.controller->getParameterInfo (i, info);
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;
    }

    throw std::runtime_error ("no bypass parameter");
}

// One short block of silence that carries the changes, as a host sends automation.
inline void send (vst3_raw::Plugin& plugin, const std::vector<std::pair<Vst::ParamID, double>>& values)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> (64, 0.0f));
    vst3_raw::Changes changes;
    for (const auto& [id, value] : values)
        changes.add (id, 0, value);
    if (plugin.process (channels, 0, 64, &changes) != kResultOk)
        throw std::runtime_error ("process failed");
}

// Every parameter of ours set to a random value.
inline void randomise (vst3_raw::Plugin& plugin, std::mt19937& random)
{
    std::vector<std::pair<Vst::ParamID, double>> values;
    for (const char* name : { "Input Gain", "Output Gain", "Depth", "Depth EQ", "Depth EQ Switch", "IO Link Switch" })
        values.emplace_back (plugin.id (name), std::uniform_real_distribution<double> (0.0, 1.0) (random));
    send (plugin, values);
}

// The plug-in's block at the start of a state the framework wrote: the header, the
// stored length of text and its terminating zero.
inline std::string blockOf (const std::string& state)
{
    uint32 stored = 0;
    std::memcpy (&stored, state.data() + 4, 4);
    return state.substr (0, 9 + stored);
}
} // namespace vst3_boundary
