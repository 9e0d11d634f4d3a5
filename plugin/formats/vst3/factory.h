#pragma once

// The framework's plug-in factory, but for the component and controller it makes, which
// are wrapped. It offers the factory interfaces the framework's does, and no more: a
// host that asks for IPluginFactory2 or 3 of a framework factory without them learns
// that they are not there.

#include "plugin/formats/vst3/com.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace vst3_entry
{
class Factory final : public vst3_com::Counted<Factory, Steinberg::IPluginFactory3>
{
public:
    // How the framework's objects are wrapped: each takes over the reference to the
    // framework's object and returns the wrapper with one reference. gone, if any, is
    // told of the factory's end.
    struct Wrapping
    {
        Steinberg::Vst::IComponent* (*component) (Steinberg::Vst::IComponent* framework);
        Steinberg::Vst::IEditController* (*controller) (Steinberg::Vst::IEditController* framework);
        void (*gone) (const Factory* factory);
    };

    // Takes over the reference to the framework's factory.
    Factory (Steinberg::IPluginFactory* frameworkFactory, Wrapping wrapping);
    ~Factory();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    Steinberg::int32 PLUGIN_API countClasses() override { return inner->countClasses(); }

    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override
    {
        return inner->getClassInfo (index, info);
    }

    // Not implemented when the framework's factory lacks the interface (a host that
    // casts without asking finds nothing).
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString requested, void** obj) override;

private:
    Steinberg::IPluginFactory* inner = nullptr;
    Steinberg::IPluginFactory2* inner2 = nullptr; // null when the framework's lacks it
    Steinberg::IPluginFactory3* inner3 = nullptr; // likewise
    Wrapping wrap;
};
} // namespace vst3_entry
