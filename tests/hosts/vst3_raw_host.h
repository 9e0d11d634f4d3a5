/*
 * Loads a VST3 binary and plays the host for one instance of its audio class. Constructing a
 * Plugin creates the component, asks it for its processor, creates the matching controller and
 * connects the two; start must then run before process. Parameter changes travel into a block as a
 * Changes object holding one Queue per parameter id, and saved state comes back through a Stream
 * in memory. Every Plugin shares one loaded module, and a refused call during setup is thrown as
 * an exception.
 */
#pragma once

#include "vst3_module.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// The built VST3 driven through the SDK's interfaces alone, as a host that owns its
// blocks does: its own setup, block lengths, parameter changes at sample positions, and
// the controller and the component's state. It needs nothing of the framework, so that
// the sanitizer tree's boundary tests can use it too.
namespace vst3_raw
{
using namespace Steinberg;

// FUnknown for objects the host owns on the stack or in a member.
#define BRUMMEL_HOST_OWNED_UNKNOWN(Interface)                                                                              \
    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override                                          \
    {                                                                                                                      \
        if (FUnknownPrivate::iidEqual (requested, FUnknown::iid) || FUnknownPrivate::iidEqual (requested, Interface::iid)) \
        {                                                                                                                  \
            *obj = this;                                                                                                   \
            return kResultOk;                                                                                              \
        }                                                                                                                  \
        *obj = nullptr;                                                                                                    \
        return kNoInterface;                                                                                               \
    }                                                                                                                      \
    uint32 PLUGIN_API addRef() override { return 1; }                                                                      \
    uint32 PLUGIN_API release() override { return 1; }

// A growable byte buffer with one cursor shared by reads and writes. The rule position <=
// bytes.size() holds after each call, and read relies on it for its unsigned subtraction.
class Stream final : public IBStream
{
public:
    // The count is a constant 1 and release() deletes nothing, so the object must outlive the
    // plug-in's use of it.
    BRUMMEL_HOST_OWNED_UNKNOWN (IBStream)

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Clamps the request to what is left: with 10 bytes and position 6, asking for 8 gives 4.
        // A negative request counts as 0, and at the end 0 bytes are read with kResultOk, so a
        // reader has to look at numBytesRead to notice the end.
        const auto n = (int32) std::min<size_t> ((size_t) std::max (numBytes, 0), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += (size_t) n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        // Grows only when the write passes the end and otherwise overwrites in place: with 10
        // bytes, 4 written at position 2 leave the size at 10, while 4 written at position 8 make
        // it 12.
        bytes.resize (std::max (bytes.size(), position + (size_t) numBytes));
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                       : (int64) bytes.size();
        // Out-of-range targets stop at the nearest end instead of failing: with 10 bytes, -3 from
        // the end gives 7 and +5 from the end gives 10.
        position = (size_t) std::clamp<int64> (base + pos, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = (int64) position;
        return kResultOk;
    }

    std::string bytes;
    size_t position = 0;
};

// The changes of one parameter within a block, each point a sample offset and a value.
class Queue final : public Vst::IParamValueQueue
{
public:
    explicit Queue (Vst::ParamID p) : id (p) {}
    BRUMMEL_HOST_OWNED_UNKNOWN (Vst::IParamValueQueue)

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        // Points stay in the order they are added and are not sorted, so callers add them by
        // ascending offset, as VST3 expects. An equal offset adds a second point rather than
        // replacing the first.
        index = (int32) points.size();
        points.emplace_back (offset, value);
        return kResultTrue;
    }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

// One block's changes; queues are never moved while the plug-in holds them.
class Changes final : public Vst::IParameterChanges
{
public:
    BRUMMEL_HOST_OWNED_UNKNOWN (Vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return (int32) count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && (size_t) index < count ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // Looks only at the first count entries, so an unused placeholder with id 0 is not taken
        // for a real parameter 0. A match also stores its position in index.
        for (size_t i = 0; i < count; ++i)
            if (queues[i].id == id)
                return &queues[(size_t) (index = (int32) i)];

        // Growing the vector would move queues whose addresses were already handed out, so a 17th
        // distinct id gets null instead.
        if (count == queues.size())
            return nullptr;

        queues[count] = Queue (id);
        index = (int32) count;
        return &queues[count++];
    }

    // Repeated calls with one id collect in the same queue. An instance takes at most 16 distinct
    // ids.
    void add (Vst::ParamID id, int32 offset, Vst::ParamValue value)
    {
        int32 index = 0, point = 0;
        addParameterData (id, index)->addPoint (offset, value, point);
    }

    std::vector<Queue> queues = std::vector<Queue> (16, Queue (0));
    size_t count = 0;
};

// A component, its processor and its controller, connected, stereo in and out.
class Plugin
{
public:
    Plugin()
    {
        for (int32 i = 0; i < module().factory->countClasses(); ++i)
        {
            PClassInfo info;
            module().factory->getClassInfo (i, &info);
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                check (module().factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)));
        }

        if (component == nullptr)
            throw std::runtime_error ("no audio class");

        // The component has to be initialized before it is asked for its interfaces or its
        // controller class.
        check (component->initialize (nullptr));
        check (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)));

        // The controller is a class of its own in the same factory, found by the id the component
        // reports.
        TUID controllerClass {};
        check (component->getControllerClassId (controllerClass));
        check (module().factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)));
        check (controller->initialize (nullptr));

        check (component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint)));
        check (controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint)));
        // Each side is told about the other, since a connection point only learns of the peer
        // passed to it.
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            std::string title;
            // Titles are UTF-16 and are narrowed unit by unit, so only ASCII titles can be looked
            // up by their plain text.
            for (auto* c = info.title; *c != 0; ++c)
                title += (char) *c;
            // With duplicate titles the map keeps the first id, while allIds lists each one in the
            // controller's order.
            ids.emplace (title, info.id);
            allIds.push_back (info.id);
        }
    }

    ~Plugin()
    {
        // Undoes start in reverse, processing before activation, and only if start completed.
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }

        // The halves are disconnected while both still exist; then each reference obtained in the
        // constructor is released, with terminate() before the last one of the controller and of
        // the component.
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        componentPoint->release();
        controllerPoint->release();
        controller->terminate();
        controller->release();
        processor->release();
        component->terminate();
        component->release();
    }

    // Set up for blocks of up to maxBlock (as the host announces it) and started.
    void start (int32 maxBlock, double rate = 48000.0)
    {
        // VST3 wants the setup and the bus activation done while the component is inactive, so
        // setActive comes after them.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };
        check (processor->setupProcessing (setup));
        check (component->activateBus (Vst::kAudio, Vst::kInput, 0, true));
        check (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true));
        check (component->setActive (true));
        // The result is left unchecked because a plug-in may answer kNotImplemented here.
        processor->setProcessing (true);
        active = true;
    }

    // Processes numSamples of each channel in place from start, with changes at offsets
    // counted from start.
    tresult process (std::vector<std::vector<float>>& channels, int32 start, int32 numSamples, Changes* changes = nullptr)
    {
        // Input and output share pointers, so the result overwrites the samples. Both channels
        // need at least start + numSamples values, and numSamples must not exceed the maxBlock
        // given to start. With start 512, a change at offset 10 belongs to sample 522 of the
        // vectors.
        float* in[2] { channels[0].data() + start, channels[1].data() + start };
        float* out[2] { in[0], in[1] };
        Vst::AudioBusBuffers input {}, output {};
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = in;
        output.channelBuffers32 = out;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        // Null means that no parameter changes in this block.
        data.inputParameterChanges = changes;
        return processor->process (data);
    }

    // The text of the component's state: the plug-in's saved block, whose XML follows an
    // 8-byte header and ends with a zero.
    std::string stateText()
    {
        Stream stream;
        check (component->getState (&stream));
        // Copies up to the first zero byte after the header; a state of 8 bytes or fewer gives an
        // empty string.
        return stream.bytes.size() > 8 ? std::string (stream.bytes.c_str() + 8) : std::string();
    }

    // Throws std::out_of_range for a title the controller did not report.
    Vst::ParamID id (const std::string& title) const { return ids.at (title); }

    std::vector<Vst::ParamID> allIds;

    // The module is loaded on the first call and closed at program exit, so each Plugin has to be
    // destroyed before then.
    static vst3_module::Module& module()
    {
        // Opened once, as a host keeps a module open while it has instances.
        static vst3_module::Module opened (std::string (BRUMMEL_VST3_BINARY));
        return opened;
    }

    // References owned by this object and released in its destructor; callers may use them but
    // must not release them.
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;

private:
    // Anything but kResultOk throws, including kResultFalse and kNotImplemented.
    static void check (tresult result)
    {
        if (result != kResultOk)
            throw std::runtime_error ("the plug-in refused a host's call");
    }

    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    std::map<std::string, Vst::ParamID> ids;
    bool active = false;
};

#undef BRUMMEL_HOST_OWNED_UNKNOWN
} // namespace vst3_raw
