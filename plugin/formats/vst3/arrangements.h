#pragma once

// The channels of each block as the host arranged them. Ardour 7.3 asks a VST3 on a
// mono track with strict I/O for stereo in, mono out, and then hands it two output
// channels all the same. The framework checks every block's channels against the
// arrangement it accepted, finds them wrong and writes silence; refusing the arrangement
// is no better, as the framework then falls back to mono in, mono out and finds the two
// inputs wrong instead. So a bus that arrives with more channels than were arranged is
// handed on with the arranged number, and the extra output channels, which such a host
// does not listen to, are cleared.

#include "plugin/formats/vst3/block_cutting.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <array>
#include <atomic>

namespace vst3_entry
{
class ArrangedChannels
{
public:
    // Reads the channels of each bus the framework's processor has arranged; called
    // from the host's setup calls, not while it processes.
    void read (Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processor);

    // One block as the host arranged its channels: the framework's, but for a bus that
    // brings more channels than were arranged.
    Steinberg::tresult process (Steinberg::Vst::IAudioProcessor& processor, Steinberg::Vst::ProcessData& data) const;

private:
    // A bus's channels; -1 for a bus there is not or whose arrangement is unknown.
    using Counts = std::array<std::atomic<Steinberg::int32>, maxBuses>;

    Counts inputs {}, outputs {};
};
} // namespace vst3_entry
