#pragma once

// The parameters' control ports. The framework's LV2 plug-in tells a host its
// parameters only as patch properties on an atom port, and only when they change; a host
// that keeps its own controls for them (Ardour 7.3 does) never learns a value and shows 0
// for all of them, loaded or reopened, with the switches as 0..1 dials. So the plug-in
// is offered with a control port per parameter, which every host reads: the default, the
// range, dB on the gains, the switches as toggles.
//
// The ports drive the parameters. A value a host writes reaches the processor before
// the block it arrives with; a restored state keeps its values until the host moves a
// port after the restore, whatever the ports held before it; the editor writes what it
// changes back to the ports through the UI, so the host's controls follow it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace lv2_entry
{
// A port value not known yet.
inline constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

// Whether two port values are the same, two unknown ones included.
inline bool same (float a, float b)
{
    return a == b || (std::isnan (a) && std::isnan (b));
}

class ParameterPorts
{
public:
    explicit ParameterPorts (juce::AudioProcessor& processor);

    size_t count() const noexcept { return ports.size(); }

    // The host's port of the parameter at index, below count().
    void connect (size_t index, const float* data) noexcept { ports[index] = data; }

    // Takes what the host moved since the last run, or since a restore.
    void take() noexcept;

    // A restored state stands until the host moves a port after it: the ports' values
    // until then are not news.
    void restored() noexcept;

    // A parameter's plain value, NaN if there is none at index.
    float value (size_t index) const noexcept;

    // The editor's change, which the UI is writing to the host's port: when it comes
    // back from the host it is nothing new.
    void echo (size_t index, float written) noexcept { echoes[index] = written; }

private:
    juce::AudioProcessor& processor;
    std::vector<const float*> ports;
    std::vector<float> seen;
    std::vector<std::atomic<float>> echoes;
};
} // namespace lv2_entry
