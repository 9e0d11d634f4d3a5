// The VST3's entry point, around the framework's: the host's faults are mended before
// the framework sees them (see component.h and controller.h, and factory.h for what the
// factory offers).
//
// The framework's own GetPluginFactory is built under another name (see CMakeLists.txt),
// and so is its call of createPluginFilter, to learn which processor a component made;
// everything else goes to it unchanged.

#include "plugin/formats/vst3/component.h"
#include "plugin/formats/vst3/controller.h"
#include "plugin/formats/vst3/factory.h"
#include "plugin/processor.h"

#include <utility>

extern "C" Steinberg::IPluginFactory* PLUGIN_API brummel_framework_GetPluginFactory();

namespace
{
using namespace Steinberg;

// The processor the framework made in the current thread's last instantiation, until a
// component takes it.
thread_local juce::AudioProcessor* lastCreated = nullptr;

vst3_entry::Factory* factory = nullptr;

const vst3_entry::Factory::Wrapping wrapping {
    [] (Vst::IComponent* framework) -> Vst::IComponent* {
        return new vst3_entry::Component (framework, std::exchange (lastCreated, nullptr));
    },
    [] (Vst::IEditController* framework) -> Vst::IEditController* { return new vst3_entry::Controller (framework); },
    [] (const vst3_entry::Factory* gone) {
        if (factory == gone)
            factory = nullptr;
    }
};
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
        factory = new vst3_entry::Factory (brummel_framework_GetPluginFactory(), wrapping);
    else
        factory->addRef();

    return factory;
}
