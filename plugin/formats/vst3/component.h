#pragma once

// The framework's component and audio processor, with the host's faults mended before
// the framework sees them: a block's channels (arrangements.h), a bus array it could not
// walk and a block longer than it was set up for (block_cutting.h), the parameter
// changes' points (parameter_pieces.h), and the state on its way in and out (state.h).

#include "plugin/formats/vst3/arrangements.h"
#include "plugin/formats/vst3/com.h"
#include "plugin/formats/vst3/parameter_pieces.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>

namespace juce
{
class AudioProcessor;
}

class VelariAudioProcessor;

namespace vst3_entry
{
class Component final : public vst3_com::Counted<Component, Steinberg::Vst::IComponent, Steinberg::Vst::IAudioProcessor>
{
public:
    // Takes over the reference to the framework's component, which made the processor.
    Component (Steinberg::Vst::IComponent* frameworkComponent, juce::AudioProcessor* madeProcessor);
    ~Component();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;

    // IPluginBase and IComponent: the framework's, but for the state and activation.
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override { return inner->initialize (context); }
    Steinberg::tresult PLUGIN_API terminate() override { return inner->terminate(); }

    Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override
    {
        return inner->getControllerClassId (classId);
    }

    Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode mode) override { return inner->setIoMode (mode); }

    Steinberg::int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override
    {
        return inner->getBusCount (type, dir);
    }

    Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override
    {
        return inner->getBusInfo (type, dir, index, bus);
    }

    Steinberg::tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo& in, Steinberg::Vst::RoutingInfo& out) override
    {
        return inner->getRoutingInfo (in, out);
    }

    Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 index, Steinberg::TBool state) override;

    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    // IAudioProcessor: the framework's, but for the setup and each block.
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override;

    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arr) override
    {
        return processor->getBusArrangement (dir, index, arr);
    }

    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 size) override
    {
        return processor->canProcessSampleSize (size);
    }

    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& host) override;

private:
    void readArrangement();
    void resetProcessor();

    static constexpr Steinberg::int32 firstMaxBlock = 1024; // the framework's until setupProcessing

    Steinberg::Vst::IComponent* inner = nullptr;
    VelariAudioProcessor* plugin = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    ArrangedChannels arranged;
    std::atomic<Steinberg::int32> maxBlock { firstMaxBlock };
    std::atomic<bool> stopped { false }; // processing was switched off, and not on again
    std::atomic<Steinberg::int32> sampleSize { Steinberg::Vst::kSample32 };
    ChangesPiece changes;
};
} // namespace vst3_entry
