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
// The framework's own GetPluginFactory is built under another name (see CMakeLists.txt);
// everything else goes to it unchanged.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <array>
#include <atomic>
#include <cstring>

extern "C" Steinberg::IPluginFactory* PLUGIN_API brummel_framework_GetPluginFactory();

namespace
{
using namespace Steinberg;

constexpr int maxBuses = 8;

bool sameIid (const TUID a, const TUID b)
{
    return FUnknownPrivate::iidEqual (a, b);
}

class Component final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    // Takes over the reference to the framework's component.
    explicit Component (Vst::IComponent* frameworkComponent) : inner (frameworkComponent)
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

    tresult PLUGIN_API setActive (TBool state) override
    {
        readArrangement();
        return inner->setActive (state);
    }

    tresult PLUGIN_API setState (IBStream* state) override { return inner->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }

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
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override { return processor->setupProcessing (setup); }
    tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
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

private:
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
    Vst::IAudioProcessor* processor = nullptr;
    std::atomic<uint32> references { 1 };
    Counts arrangedInputs {}, arrangedOutputs {};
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
        // The audio class is made as a component and wrapped; any other class as asked.
        void* created = nullptr;

        if (inner->createInstance (cid, Vst::IComponent::iid, &created) == kResultOk && created != nullptr)
        {
            auto* component = new Component (static_cast<Vst::IComponent*> (created));
            const auto result = component->queryInterface (requested, obj);
            component->release();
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

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (factory == nullptr)
        factory = new Factory (brummel_framework_GetPluginFactory());
    else
        factory->addRef();

    return factory;
}
