#include "plugin/formats/vst3/component.h"

#include "plugin/formats/host_limits.h"
#include "plugin/formats/vst3/state.h"
#include "plugin/processor.h"

#include <utility>
#include <vector>

namespace vst3_entry
{
using namespace Steinberg;

Component::Component (Vst::IComponent* frameworkComponent, juce::AudioProcessor* madeProcessor)
    : inner (frameworkComponent), plugin (dynamic_cast<VelariAudioProcessor*> (madeProcessor))
{
    void* p = nullptr;
    if (inner->queryInterface (Vst::IAudioProcessor::iid, &p) == kResultOk)
        processor = static_cast<Vst::IAudioProcessor*> (p);

    readArrangement();
    arranged.prepare (firstMaxBlock);
}

Component::~Component()
{
    if (processor != nullptr)
        processor->release();

    inner->release();
}

tresult PLUGIN_API Component::queryInterface (const TUID requested, void** obj)
{
    if (vst3_com::offer<FUnknown, IPluginBase, Vst::IComponent> (static_cast<Vst::IComponent*> (this), requested, obj))
        return kResultOk;

    if (processor != nullptr && vst3_com::offer<Vst::IAudioProcessor> (static_cast<Vst::IAudioProcessor*> (this), requested, obj))
        return kResultOk;

    return inner->queryInterface (requested, obj);
}

// The framework takes note of any audio bus the host names, whatever it then makes of
// the request, and so does the arrangement.
tresult PLUGIN_API Component::activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state)
{
    if (type == Vst::kAudio && index >= 0 && index < inner->getBusCount (type, dir))
        arranged.activated (dir, index, state != 0);

    return inner->activateBus (type, dir, index, state);
}

// The framework prepares the processor when it is activated, which leaves the meters as
// they were; a fresh start has them at silence too.
tresult PLUGIN_API Component::setActive (TBool state)
{
    readArrangement();
    const auto result = inner->setActive (state);
    if (state)
        resetProcessor();
    return result;
}

// A state is read whole and checked before the framework sees it; one that the state
// reader would not take, or that a host's stream cut short, changes nothing.
tresult PLUGIN_API Component::setState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;

    std::vector<char> bytes;
    if (plugin == nullptr || ! vst3_state::readWhole (*state, bytes))
        return kResultFalse;

    auto checked = vst3_state::frameworkState (plugin->valueTreeState, bytes);
    if (checked.empty())
        return kResultFalse;

    vst3_state::MemoryStream stream (std::move (checked));
    return inner->setState (&stream);
}

// The framework writes the state at once and ignores how much of it a host's stream
// stored.
tresult PLUGIN_API Component::getState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;

    vst3_state::MemoryStream stream;
    const auto result = inner->getState (&stream);
    if (result != kResultOk)
        return result;

    return vst3_state::writeWhole (*state, stream.bytes) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Component::setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                                  Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    const auto result = processor->setBusArrangements (inputs, numIns, outputs, numOuts);
    readArrangement();
    return result;
}

// The framework is told a bounded maximum; a longer block is cut in process().
tresult PLUGIN_API Component::setupProcessing (Vst::ProcessSetup& setup)
{
    auto bounded = setup;
    bounded.maxSamplesPerBlock = host_limits::boundedBlockLength (setup.maxSamplesPerBlock);

    const auto result = processor->setupProcessing (bounded);
    if (result == kResultTrue)
    {
        arranged.prepare (bounded.maxSamplesPerBlock);
        maxBlock = bounded.maxSamplesPerBlock;
        sampleSize = setup.symbolicSampleSize;
    }

    return result;
}

// The framework resets the processor when processing stops. A start after a stop resets
// it again, so that blocks a host ran while stopped leave nothing behind: a start sounds
// as a fresh instance's.
tresult PLUGIN_API Component::setProcessing (TBool state)
{
    if (state && stopped)
        resetProcessor();
    stopped = ! state;
    return processor->setProcessing (state);
}

tresult PLUGIN_API Component::process (Vst::ProcessData& host)
{
    if (host.numSamples < 0)
        return kInvalidArgument;

    auto data = walkable (host, sampleSize);
    auto* hostChanges = data.inputParameterChanges;

    // Each piece, or the block, with the host's parameter changes that fall in it.
    return processInPieces (data, maxBlock.load(), [&] (Vst::ProcessData& piece, const Piece& where) {
        if (hostChanges != nullptr)
        {
            changes.show (hostChanges, where);
            piece.inputParameterChanges = &changes;
        }

        const auto processed = arranged.process (*processor, piece);
        piece.inputParameterChanges = hostChanges;
        return processed;
    });
}

void Component::readArrangement()
{
    if (processor != nullptr)
        arranged.read (*inner, *processor);
}

void Component::resetProcessor()
{
    if (plugin != nullptr)
        plugin->reset();
}
} // namespace vst3_entry
