// The VST3's entry point, around the framework's: one fault of a host is mended before
// the framework sees the audio.
//
// Ardour 7.3 asks a VST3 on a mono track with strict I/O for stereo in, mono out, and
// then hands it two output channels all the same. The framework checks every block's
// channels against the arrangement it accepted, finds them wrong and writes silence;
// refusing the arrangement is no better, as the framework then falls back to mono in,
// mono out and finds the two inputs wrong instead. So a bus that arrives with more
// channels than were arranged is handed on with the arranged number, and the extra
// output channels, which such a host does not listen to, are cleared.
//
// The framework sizes its buffers for setupProcessing's maximum block and overruns them
// when a host sends a longer block, as some do; a maximum of 0, -1 or 2^31 is no size at
// all. So the framework is told a bounded maximum, and a longer block is handed on in
// pieces of it, each with the parameter changes that fall in it, as if the host had cut
// the stream there. A host's NaN or infinity for a parameter, in a block's changes or
// through the controller, leaves the parameter as it was. A queue's points reach the
// framework in the order of their offsets, whatever order the host sent them in.
//
// A bus array the framework could not walk is handed on as no buses, and the component's
// state passes through plugin/vst3_state.h on its way in and out.
//
// The framework adds a switch of its own for the host's bypass and calls it "Bypass",
// the plug-in's own switch's name, so hosts would list two. It is shown as "Master
// Bypass"; its ID and its bypass flag stay, so sessions and their automation find it
// as before.
//
// The framework's own GetPluginFactory is built under another name (see CMakeLists.txt),
// and so is its call of createPluginFilter, to learn which processor a component made;
// everything else goes to it unchanged.

#include "engine/depth_engine.h"
#include "plugin/host_bypass.h"
#include "plugin/processor.h"
#include "plugin/vst3_restoring_handler.h"
#include "plugin/vst3_state.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API brummel_framework_GetPluginFactory();

namespace
{
using namespace Steinberg;

constexpr int maxBuses = 8;
constexpr int maxChannels = 32;        // per bus, in a block that is cut
constexpr int maxQueues = 64;          // parameter queues in one block; the plug-in has 8 parameters
constexpr int32 firstMaxBlock = 1024;  // the framework's until setupProcessing
constexpr size_t shortTitleLength = 8; // as the framework shortens every title

// The processor the framework made in the current thread's last instantiation.
thread_local juce::AudioProcessor* lastCreated = nullptr;

bool sameIid (const TUID a, const TUID b)
{
    return FUnknownPrivate::iidEqual (a, b);
}

// ASCII text into a host's string, cut to length characters.
void copyText (const char* text, size_t length, Vst::String128 to)
{
    size_t i = 0;
    for (; i < length && i + 1 < sizeof (Vst::String128) / sizeof (Vst::TChar) && text[i] != 0; ++i)
        to[i] = (Vst::TChar) text[i];
    to[i] = 0;
}

int32 boundedBlockLength (int32 announced)
{
    return announced >= 1 && announced <= DepthEngine::largestBlock ? announced : DepthEngine::largestBlock;
}

// A host's queue of one parameter's changes as one piece of a block sees it: its finite
// points that fall in the piece, counted from the piece's start. Points before the block
// belong to its first piece, points after it to its last.
class QueuePiece final : public Vst::IParamValueQueue
{
public:
    void show (Vst::IParamValueQueue* queue, int32 from, int32 to, bool isFirst, bool isLast) noexcept
    {
        source = queue;
        start = from;
        end = to;
        first = isFirst;
        last = isLast;
    }

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown::iid) || sameIid (requested, Vst::IParamValueQueue::iid))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Owned by the component, for the length of one process call.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return source->getParameterId(); }

    int32 PLUGIN_API getPointCount() override
    {
        int32 count = 0;
        forEachPoint ([&count] (int32, int32, Vst::ParamValue) { ++count; return false; });
        return count;
    }

    // The points by their offsets in the host's block, points at one offset in the
    // host's order: the framework takes the last point as the value a block ends at,
    // which is the latest one's, as in a block that is cut. Found from the last down,
    // as the framework asks for the last alone.
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        const auto count = getPointCount();
        if (index < 0 || index >= count)
            return kResultFalse;

        using Key = std::pair<int32, int32>; // offset, then the host's index
        auto below = Key { std::numeric_limits<int32>::max(), std::numeric_limits<int32>::max() };
        bool found = false;

        for (int32 rank = count - 1; rank >= index; --rank)
        {
            auto latest = Key { std::numeric_limits<int32>::min(), -1 };
            found = false;

            forEachPoint ([&] (int32 i, int32 offset, Vst::ParamValue v) {
                const auto key = Key { offset, i };
                if (key < below && (! found || key > latest))
                {
                    latest = key;
                    value = v;
                    found = true;
                }
                return false;
            });

            below = latest;
        }

        sampleOffset = std::clamp (below.first, start, end - 1) - start;
        return found ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    // Calls visit (host's index, offset, value) for each point of the piece until it
    // returns true.
    template <typename Visit>
    bool forEachPoint (Visit&& visit)
    {
        const auto points = source->getPointCount();

        for (int32 i = 0; i < points; ++i)
        {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;

            if (source->getPoint (i, offset, value) != kResultTrue || ! std::isfinite (value))
                continue;

            if ((offset >= start || first) && (offset < end || last) && visit (i, offset, value))
                return true;
        }

        return false;
    }

    Vst::IParamValueQueue* source = nullptr;
    int32 start = 0, end = 0;
    bool first = true, last = true;
};

// A block's parameter changes as one piece of it sees them.
class ChangesPiece final : public Vst::IParameterChanges
{
public:
    void show (Vst::IParameterChanges* changes, int32 from, int32 to, bool isFirst, bool isLast) noexcept
    {
        source = changes;
        start = from;
        end = to;
        first = isFirst;
        last = isLast;
    }

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown::iid) || sameIid (requested, Vst::IParameterChanges::iid))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return std::clamp (source->getParameterCount(), 0, maxQueues); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        if (index < 0 || index >= getParameterCount())
            return nullptr;

        auto* queue = source->getParameterData (index);
        if (queue == nullptr)
            return nullptr;

        auto& piece = queues[(size_t) index];
        piece.show (queue, start, end, first, last);
        return &piece;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = -1;
        return nullptr;
    }

private:
    Vst::IParameterChanges* source = nullptr;
    int32 start = 0, end = 0;
    bool first = true, last = true;
    std::array<QueuePiece, maxQueues> queues;
};

class Component final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    // Takes over the reference to the framework's component, which made the processor.
    Component (Vst::IComponent* frameworkComponent, juce::AudioProcessor* madeProcessor)
        : inner (frameworkComponent), plugin (dynamic_cast<VelariAudioProcessor*> (madeProcessor))
    {
        void* p = nullptr;
        if (inner->queryInterface (Vst::IAudioProcessor::iid, &p) == kResultOk)
            processor = static_cast<Vst::IAudioProcessor*> (p);

        readArrangement();
    }

    ~Component()
    {
        if (processor != nullptr)
            processor->release();

        inner->release();
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, IPluginBase::iid) || sameIid (iid, Vst::IComponent::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponent*> (this);
            return kResultOk;
        }

        if (processor != nullptr && sameIid (iid, Vst::IAudioProcessor::iid))
        {
            addRef();
            *obj = static_cast<Vst::IAudioProcessor*> (this);
            return kResultOk;
        }

        return inner->queryInterface (iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    // IPluginBase and IComponent: the framework's.
    tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }
    tresult PLUGIN_API terminate() override { return inner->terminate(); }
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return inner->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return inner->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return inner->getBusCount (type, dir); }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return inner->getBusInfo (type, dir, index, bus);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override
    {
        return inner->getRoutingInfo (in, out);
    }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return inner->activateBus (type, dir, index, state);
    }

    // The framework prepares the processor when it is activated, which leaves the meters
    // as they were; a fresh start has them at silence too.
    tresult PLUGIN_API setActive (TBool state) override
    {
        readArrangement();
        const auto result = inner->setActive (state);
        if (state)
            resetProcessor();
        return result;
    }

    // A state is read whole and checked before the framework sees it; one that the state
    // reader would not take, or that a host's stream cut short, changes nothing.
    tresult PLUGIN_API setState (IBStream* state) override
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
    tresult PLUGIN_API getState (IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;

        vst3_state::MemoryStream stream;
        const auto result = inner->getState (&stream);
        if (result != kResultOk)
            return result;

        return vst3_state::writeWhole (*state, stream.bytes) ? kResultOk : kResultFalse;
    }

    // IAudioProcessor: the framework's, but for the channels of each block.
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                           Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        const auto result = processor->setBusArrangements (inputs, numIns, outputs, numOuts);
        readArrangement();
        return result;
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
    {
        return processor->getBusArrangement (dir, index, arr);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return processor->canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        auto bounded = setup;
        bounded.maxSamplesPerBlock = boundedBlockLength (setup.maxSamplesPerBlock);

        const auto result = processor->setupProcessing (bounded);
        if (result == kResultTrue)
        {
            maxBlock = bounded.maxSamplesPerBlock;
            sampleSize = setup.symbolicSampleSize;
        }

        return result;
    }

    // The framework resets the processor when processing stops. A start after a stop
    // resets it again, so that blocks a host ran while stopped leave nothing behind:
    // a start sounds as a fresh instance's.
    tresult PLUGIN_API setProcessing (TBool state) override
    {
        if (state && stopped)
            resetProcessor();
        stopped = ! state;
        return processor->setProcessing (state);
    }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    tresult PLUGIN_API process (Vst::ProcessData& host) override
    {
        if (host.numSamples < 0)
            return kInvalidArgument;

        // The framework walks the buses of the sample size it was set up for, whatever a
        // block says. A side whose buses cannot be walked (a negative count, no array for
        // a count, a bus of fewer than no channels) is handed on as none: the input is
        // heard as silence, and the output, which has nowhere to go, is not written.
        auto data = host;
        data.symbolicSampleSize = sampleSize;

        if (! isWalkable (data.inputs, data.numInputs))
            data.inputs = nullptr, data.numInputs = 0;

        if (! isWalkable (data.outputs, data.numOutputs))
            data.outputs = nullptr, data.numOutputs = 0;

        const auto limit = maxBlock.load();
        if (data.numSamples <= limit)
            return processPiece (data, data.inputParameterChanges, 0, true, true);

        if (! canCut (data.inputs, data.numInputs) || ! canCut (data.outputs, data.numOutputs))
            return kInvalidArgument;

        // The pieces' buses: the host's, with channel pointers moved along the block.
        std::array<Vst::AudioBusBuffers, maxBuses> ins {}, outs {};
        std::array<std::array<void*, maxChannels>, maxBuses> inChannels {}, outChannels {};
        Vst::ProcessContext context {};
        auto piece = data;
        tresult result = kResultOk;
        const size_t sampleBytes = data.symbolicSampleSize == Vst::kSample64 ? sizeof (Vst::Sample64) : sizeof (Vst::Sample32);

        for (int32 done = 0; done < data.numSamples; done += piece.numSamples)
        {
            piece.numSamples = std::min (limit, data.numSamples - done);
            piece.inputs = moveAlong (data.inputs, data.numInputs, done, sampleBytes, ins, inChannels);
            piece.outputs = moveAlong (data.outputs, data.numOutputs, done, sampleBytes, outs, outChannels);
            piece.inputEvents = done == 0 ? data.inputEvents : nullptr;

            if (data.processContext != nullptr)
            {
                context = *data.processContext;
                context.projectTimeSamples += done;
                context.continousTimeSamples += done; // sic, the SDK's name
                piece.processContext = &context;
            }

            result = processPiece (piece, data.inputParameterChanges, done, done == 0, done + piece.numSamples == data.numSamples);
            if (result != kResultOk)
                break;
        }

        // The pieces' silence flags were their own; none is claimed for the whole.
        for (int32 bus = 0; bus < data.numOutputs; ++bus)
            data.outputs[bus].silenceFlags = 0;

        return result;
    }

private:
    // One block, or a piece of one, with the host's parameter changes from start to the
    // piece's end.
    tresult processPiece (Vst::ProcessData& data, Vst::IParameterChanges* hostChanges, int32 start, bool first, bool last)
    {
        if (hostChanges != nullptr)
        {
            changes.show (hostChanges, start, start + data.numSamples, first, last);
            data.inputParameterChanges = &changes;
        }

        const auto processed = processArranged (data);
        data.inputParameterChanges = hostChanges;
        return processed;
    }

    static bool isWalkable (const Vst::AudioBusBuffers* buses, int32 count)
    {
        if (count < 0 || (buses == nullptr && count > 0))
            return false;

        for (int32 bus = 0; bus < count; ++bus)
            if (buses[bus].numChannels < 0)
                return false;

        return true;
    }

    static bool canCut (const Vst::AudioBusBuffers* buses, int32 count)
    {
        if (count < 0 || count > maxBuses || (buses == nullptr && count > 0))
            return false;

        for (int32 bus = 0; bus < count; ++bus)
            if (buses[bus].numChannels < 0 || buses[bus].numChannels > maxChannels)
                return false;

        return true;
    }

    // The buses with each channel's pointer moved on by offset samples of sampleBytes.
    static Vst::AudioBusBuffers* moveAlong (Vst::AudioBusBuffers* buses, int32 count, int32 offset, size_t sampleBytes,
                                            std::array<Vst::AudioBusBuffers, maxBuses>& copy,
                                            std::array<std::array<void*, maxChannels>, maxBuses>& channels)
    {
        if (buses == nullptr)
            return nullptr;

        for (int32 bus = 0; bus < count; ++bus)
        {
            auto& b = copy[(size_t) bus];
            b = buses[bus];

            // Both sample sizes share the one pointer to the channels.
            auto** host = reinterpret_cast<char**> (buses[bus].channelBuffers32);
            if (host == nullptr)
                continue;

            for (int32 c = 0; c < b.numChannels; ++c)
                channels[(size_t) bus][(size_t) c] = host[c] != nullptr ? host[c] + (size_t) offset * sampleBytes : nullptr;

            b.channelBuffers32 = reinterpret_cast<Vst::Sample32**> (channels[(size_t) bus].data());
        }

        return copy.data();
    }

    // One block as the host arranged its channels: the framework's, but for a bus that
    // brings more channels than were arranged.
    tresult processArranged (Vst::ProcessData& data)
    {
        const auto inputs = fit (data.inputs, data.numInputs, arrangedInputs);
        const auto outputs = fit (data.outputs, data.numOutputs, arrangedOutputs);

        if (inputs == Fit::unknown || outputs == Fit::unknown || (inputs == Fit::asArranged && outputs == Fit::asArranged))
            return processor->process (data);

        std::array<Vst::AudioBusBuffers, maxBuses> ins {}, outs {};
        auto arranged = data;
        arranged.inputs = trim (data.inputs, data.numInputs, arrangedInputs, ins);
        arranged.outputs = trim (data.outputs, data.numOutputs, arrangedOutputs, outs);

        const auto result = processor->process (arranged);

        for (int32 bus = 0; bus < data.numOutputs; ++bus)
        {
            auto& host = data.outputs[bus];
            host.silenceFlags = outs[(size_t) bus].silenceFlags;

            for (int32 c = outs[(size_t) bus].numChannels; c < host.numChannels; ++c)
                clear (host, c, data);
        }

        return result;
    }

    void resetProcessor()
    {
        if (plugin != nullptr)
            plugin->reset();
    }

    using Counts = std::array<std::atomic<int32>, maxBuses>;

    void readArrangement()
    {
        if (processor == nullptr)
            return;

        for (auto [dir, counts] : { std::pair<Vst::BusDirection, Counts*> { Vst::kInput, &arrangedInputs },
                                    std::pair<Vst::BusDirection, Counts*> { Vst::kOutput, &arrangedOutputs } })
        {
            for (int32 bus = 0; bus < maxBuses; ++bus)
            {
                Vst::SpeakerArrangement arrangement = 0;
                const bool known = bus < inner->getBusCount (Vst::kAudio, dir)
                                   && processor->getBusArrangement (dir, bus, arrangement) == kResultTrue;
                (*counts)[(size_t) bus] = known ? Vst::SpeakerArr::getChannelCount (arrangement) : -1;
            }
        }
    }

    // Whether some bus brings more channels than were arranged; the framework judges
    // any other mismatch itself.
    enum class Fit
    {
        asArranged,
        more,
        unknown
    };

    static Fit fit (const Vst::AudioBusBuffers* buses, int32 count, const Counts& arranged)
    {
        if (count > maxBuses || (buses == nullptr && count > 0))
            return Fit::unknown;

        auto result = Fit::asArranged;

        for (int32 bus = 0; bus < count; ++bus)
        {
            const auto expected = arranged[(size_t) bus].load();

            if (expected < 0 || buses[bus].numChannels < expected)
                return Fit::unknown;

            if (buses[bus].numChannels > expected)
                result = Fit::more;
        }

        return result;
    }

    static Vst::AudioBusBuffers* trim (Vst::AudioBusBuffers* buses, int32 count, const Counts& arranged,
                                       std::array<Vst::AudioBusBuffers, maxBuses>& copy)
    {
        if (buses == nullptr)
            return nullptr;

        for (int32 bus = 0; bus < count; ++bus)
        {
            copy[(size_t) bus] = buses[bus];
            copy[(size_t) bus].numChannels = arranged[(size_t) bus].load();
        }

        return copy.data();
    }

    static void clear (Vst::AudioBusBuffers& bus, int32 channel, const Vst::ProcessData& data)
    {
        if (data.symbolicSampleSize == Vst::kSample64)
        {
            if (bus.channelBuffers64 != nullptr && bus.channelBuffers64[channel] != nullptr)
                std::memset (bus.channelBuffers64[channel], 0, sizeof (double) * (size_t) data.numSamples);
        }
        else if (bus.channelBuffers32 != nullptr && bus.channelBuffers32[channel] != nullptr)
        {
            std::memset (bus.channelBuffers32[channel], 0, sizeof (float) * (size_t) data.numSamples);
        }
    }

    Vst::IComponent* inner = nullptr;
    VelariAudioProcessor* plugin = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    std::atomic<uint32> references { 1 };
    Counts arrangedInputs {}, arrangedOutputs {};
    std::atomic<int32> maxBlock { firstMaxBlock };
    std::atomic<bool> stopped { false }; // processing was switched off, and not on again
    std::atomic<int32> sampleSize { Vst::kSample32 };
    ChangesPiece changes;
};

// The framework's edit controller, but for a value that is no number, for the
// framework's restart while the host restores the state (see vst3_restoring_handler.h),
// and for the name of the host's bypass.
class Controller final : public Vst::IEditController
{
public:
    // Takes over the reference to the framework's controller.
    explicit Controller (Vst::IEditController* frameworkController) : inner (frameworkController) {}

    ~Controller()
    {
        inner->release();
        letGoOfHandler();
    }

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown::iid) || sameIid (requested, IPluginBase::iid) || sameIid (requested, Vst::IEditController::iid))
        {
            addRef();
            *obj = static_cast<Vst::IEditController*> (this);
            return kResultOk;
        }

        return inner->queryInterface (requested, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        return std::isfinite (value) ? inner->setParamNormalized (id, value) : kInvalidArgument;
    }

    tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }

    tresult PLUGIN_API terminate() override
    {
        const auto result = inner->terminate();
        letGoOfHandler();
        return result;
    }

    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        return restoring ([&] { return inner->setComponentState (state); });
    }

    tresult PLUGIN_API setState (IBStream* state) override
    {
        return restoring ([&] { return inner->setState (state); });
    }

    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }
    int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }

    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override
    {
        const auto result = inner->getParameterInfo (index, info);

        if (result == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
        {
            copyText (host_bypass::name, sizeof (info.title) / sizeof (info.title[0]), info.title);
            copyText (host_bypass::name, shortTitleLength, info.shortTitle);
        }

        return result;
    }

    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        return inner->getParamStringByValue (id, value, text);
    }

    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        return inner->getParamValueByString (id, text, value);
    }

    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override
    {
        return inner->normalizedParamToPlain (id, value);
    }

    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        return inner->plainParamToNormalized (id, value);
    }

    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return inner->getParamNormalized (id); }

    // The framework gets the host's handler behind one of ours, a new one for each host
    // handler, so that the framework asks each for its other interfaces.
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override
    {
        if (handler != nullptr && proxy != nullptr && proxy->host() == handler)
            return kResultTrue;

        auto* next = handler != nullptr ? new RestoringComponentHandler (handler) : nullptr;
        const auto result = inner->setComponentHandler (next);
        letGoOfHandler();
        proxy = next;
        return result;
    }

    IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

private:
    template <typename Restore>
    tresult restoring (Restore&& restore)
    {
        if (proxy == nullptr)
            return restore();

        // The host may change the handler from within; this one sees the restore through.
        auto* handler = proxy;
        handler->addRef();
        const auto result = handler->whileRestoring (restore);
        handler->release();
        return result;
    }

    void letGoOfHandler()
    {
        if (proxy == nullptr)
            return;

        proxy->detach();
        proxy->release();
        proxy = nullptr;
    }

    Vst::IEditController* inner = nullptr;
    RestoringComponentHandler* proxy = nullptr;
    std::atomic<uint32> references { 1 };
};

class Factory final : public IPluginFactory3
{
public:
    explicit Factory (IPluginFactory* frameworkFactory) : inner (frameworkFactory)
    {
        void* p = nullptr;
        if (inner->queryInterface (IPluginFactory3::iid, &p) == kResultOk)
            inner3 = static_cast<IPluginFactory3*> (p);
    }

    ~Factory()
    {
        if (inner3 != nullptr)
            inner3->release();

        inner->release();
    }

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown::iid) || sameIid (requested, IPluginFactory::iid) || sameIid (requested, IPluginFactory2::iid)
            || (inner3 != nullptr && sameIid (requested, IPluginFactory3::iid)))
        {
            addRef();
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override { return inner3->getClassInfo2 (index, info); }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return inner3->getClassInfoUnicode (index, info);
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override { return inner3->setHostContext (context); }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString requested, void** obj) override
    {
        // The audio class is made as a component and wrapped, the controller class as a
        // controller and wrapped; any other class as asked.
        void* created = nullptr;
        lastCreated = nullptr;

        if (inner->createInstance (cid, Vst::IComponent::iid, &created) == kResultOk && created != nullptr)
        {
            auto* component = new Component (static_cast<Vst::IComponent*> (created), lastCreated);
            const auto result = component->queryInterface (requested, obj);
            component->release();
            return result;
        }

        if (inner->createInstance (cid, Vst::IEditController::iid, &created) == kResultOk && created != nullptr)
        {
            auto* controller = new Controller (static_cast<Vst::IEditController*> (created));
            const auto result = controller->queryInterface (requested, obj);
            controller->release();
            return result;
        }

        return inner->createInstance (cid, requested, obj);
    }

private:
    IPluginFactory* inner = nullptr;
    IPluginFactory3* inner3 = nullptr;
    std::atomic<uint32> references { 1 };
};

Factory* factory = nullptr;

uint32 PLUGIN_API Factory::release()
{
    const auto left = --references;

    if (left == 0)
    {
        if (factory == this)
            factory = nullptr;

        delete this;
    }

    return left;
}
} // namespace

// The framework's VST3 code makes its processor here.
juce::AudioProcessor* JUCE_CALLTYPE brummel_vst3_createPluginFilter();
juce::AudioProcessor* JUCE_CALLTYPE brummel_vst3_createPluginFilter()
{
    lastCreated = createPluginFilter();
    return lastCreated;
}

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (factory == nullptr)
        factory = new Factory (brummel_framework_GetPluginFactory());
    else
        factory->addRef();

    return factory;
}
