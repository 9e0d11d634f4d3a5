#pragma once

// The channels of each block as the host arranged them. Ardour 7.3 asks a VST3 on a
// mono track with strict I/O for stereo in, mono out, and then hands it two output
// channels all the same. The framework checks every block's channels against the
// arrangement it accepted, finds them wrong and writes silence; refusing the arrangement
// is no better, as the framework then falls back to mono in, mono out and finds the two
// inputs wrong instead. So a bus that arrives with more channels than were arranged is
// handed on with the arranged number, and the extra output channels, which such a host
// does not listen to, are cleared.
//
// The framework judges every block's buses against the arrangement (too few channels, a
// channel that is not there, more buses than it has, an activated bus left out): it
// hears an input it refuses as silence, and clears the host's outputs when it refuses
// them, and stops at an assertion first, as if no host could send such a block. Hosts
// do, so such a side is handed on here as the framework would hear it, in buses as
// arranged (silence in, outputs written to a buffer of our own and the host's cleared),
// and the framework finds nothing to refuse.

#include "plugin/formats/vst3/block_cutting.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <array>
#include <atomic>
#include <vector>

namespace vst3_entry
{
class ArrangedChannels
{
public:
    // Reads the channels of each bus the framework's processor has arranged; called
    // from the host's setup calls, not while it processes.
    void read (Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processor);

    // The host named an audio bus to activate or deactivate; the framework takes note of
    // it, whatever it then makes of the request.
    void activated (Steinberg::Vst::BusDirection dir, Steinberg::int32 index, bool state) noexcept;

    // Room for the stand-in buses of blocks up to maxBlock samples; called where the
    // framework is set up, not while it processes.
    void prepare (Steinberg::int32 maxBlock);

    // One block as the host arranged its channels: the framework's, but for a bus that
    // brings more channels than were arranged and a side the framework would refuse.
    Steinberg::tresult process (Steinberg::Vst::IAudioProcessor& processor, Steinberg::Vst::ProcessData& data) const;

    // A side's buses as arranged: each one's channels, -1 for a bus there is not or whose
    // arrangement is unknown, and whether the host activated it.
    struct Side
    {
        std::array<std::atomic<Steinberg::int32>, maxBuses> channels {};
        std::array<std::atomic<bool>, maxBuses> active {};
        std::atomic<Steinberg::int32> buses { 0 };
    };

private:
    Side inputs, outputs;

    // Every stand-in channel: silence for the inputs, where the outputs are written
    // and forgotten for the outputs. Wide enough for either sample size.
    std::vector<double> silence, discarded;
    std::array<void*, maxChannels> silentChannels {}, discardedChannels {};
};
} // namespace vst3_entry
