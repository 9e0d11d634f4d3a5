#include "vst3_bundle.h"
#include "vst3_module.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <cstring>

// What a validating VST3 host checks beyond loading and processing: that every program
// has a name, and that a state saved and restored reads back through the host as it was
// saved, with random values the way such a host picks them.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

std::unique_ptr<juce::AudioPluginInstance> load()
{
    return vst3_bundle::loadPrepared (rate, blockSize);
}

// A host hands its parameter changes over with the next block.
void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

// Ours, without the format's own bypass, which is the host's and not in the state.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    auto params = instance.getParameters();
    params.removeFirstMatchingValue (instance.getBypassParameter());
    return params;
}

void setRandomly (juce::AudioPluginInstance& instance, juce::Random& random)
{
    for (auto* p : ownParameters (instance))
        p->setValueNotifyingHost (random.nextFloat());

    processOneBlock (instance);
}
} // namespace

TEST (Vst3Validation, EveryProgramInTheProgramListHasAName)
{
    // Read as a validator reads it, through the SDK's unit interface of the controller:
    // the framework's host does not show a list of a single program at all.
    using namespace Steinberg;
    vst3_module::Module module (vst3_bundle::library());
    ASSERT_NE (module.factory, nullptr);

    TUID audioClass {};
    bool found = false;

    for (int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        PClassInfo info;
        ASSERT_EQ (module.factory->getClassInfo (i, &info), kResultOk);

        if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (audioClass, info.cid, sizeof (TUID));
            found = true;
        }
    }

    ASSERT_TRUE (found);

    Vst::IComponent* component = nullptr;
    ASSERT_EQ (module.factory->createInstance (audioClass, Vst::IComponent::iid, reinterpret_cast<void**> (&component)), kResultOk);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    TUID controllerClass {};
    ASSERT_EQ (component->getControllerClassId (controllerClass), kResultOk);

    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (module.factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)), kResultOk);
    ASSERT_EQ (controller->initialize (nullptr), kResultOk);

    // A host connects the two halves; the controller knows the processor only then.
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint)), kResultOk);
    ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint)), kResultOk);
    ASSERT_EQ (componentPoint->connect (controllerPoint), kResultOk);
    ASSERT_EQ (controllerPoint->connect (componentPoint), kResultOk);

    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (controller->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);

    const auto text = [] (const Vst::String128 s) {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (s)));
    };

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);

    for (int32 i = 0; i < list.programCount; ++i)
    {
        Vst::String128 name {};
        ASSERT_EQ (units->getProgramName (list.id, i, name), kResultOk);
        EXPECT_EQ (text (name), "Default") << "program " << i;
    }

    Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultOk);
    EXPECT_EQ (root.programListId, list.id);

    units->release();
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    componentPoint->release();
    controllerPoint->release();
    controller->terminate();
    controller->release();
    component->terminate();
    component->release();
}

TEST (Vst3Validation, RandomSettingsReadBackAfterAStateRestore)
{
    // The host keeps the values it set until it reads them again, and the plug-in holds
    // them snapped to each parameter's step; so a restored value is compared with what
    // the host showed as text, and with the same state restored again over other values.
    auto instance = load();
    const auto params = ownParameters (*instance);
    ASSERT_EQ (params.size(), 7);

    const auto read = [&] {
        std::vector<std::pair<float, juce::String>> result;
        for (auto* p : params)
            result.emplace_back (p->getValue(), p->getText (p->getValue(), 100));
        return result;
    };

    for (int seed = 1; seed <= 8; ++seed)
    {
        juce::Random random (seed);

        setRandomly (*instance, random);
        const auto shown = read();

        juce::MemoryBlock state;
        instance->getStateInformation (state);

        instance->setStateInformation (state.getData(), (int) state.getSize());
        processOneBlock (*instance);
        const auto restored = read();

        setRandomly (*instance, random);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        processOneBlock (*instance);
        const auto restoredAgain = read();

        for (int i = 0; i < params.size(); ++i)
        {
            const auto* p = params[i];
            const auto what = "seed " + std::to_string (seed) + ", " + p->getName (100).toStdString();

            EXPECT_EQ (restored[(size_t) i].second, shown[(size_t) i].second) << what;
            EXPECT_EQ (restoredAgain[(size_t) i].first, restored[(size_t) i].first) << what;

            if (p->getNumSteps() == 2)
            {
                EXPECT_EQ (restored[(size_t) i].first, shown[(size_t) i].first >= 0.5f ? 1.0f : 0.0f) << what;
            }
        }
    }
}
