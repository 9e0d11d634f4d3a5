#pragma once

// The framework's edit controller, but for a value that is no number (it leaves the
// parameter as it was), for the framework's restart while the host restores the state
// (see restoring_handler.h), and for the name of the host's bypass.
//
// The framework adds a switch of its own for the host's bypass and calls it "Bypass",
// the plug-in's own switch's name, so hosts would list two. It is shown as "Master
// Bypass"; its ID and its bypass flag stay, so sessions and their automation find it as
// before.

#include "plugin/formats/vst3/com.h"
#include "plugin/formats/vst3/restoring_handler.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace vst3_entry
{
class Controller final : public vst3_com::Counted<Controller, Steinberg::Vst::IEditController>
{
public:
    // Takes over the reference to the framework's controller.
    explicit Controller (Steinberg::Vst::IEditController* frameworkController) : inner (frameworkController) {}
    ~Controller();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;

    Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override { return inner->initialize (context); }
    Steinberg::tresult PLUGIN_API terminate() override;
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override { return inner->getState (state); }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }
    Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32 index, Steinberg::Vst::ParameterInfo& info) override;

    Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value,
                                                         Steinberg::Vst::String128 text) override
    {
        return inner->getParamStringByValue (id, value, text);
    }

    Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* text,
                                                         Steinberg::Vst::ParamValue& value) override
    {
        return inner->getParamValueByString (id, text, value);
    }

    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        return inner->normalizedParamToPlain (id, value);
    }

    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        return inner->plainParamToNormalized (id, value);
    }

    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID id) override
    {
        return inner->getParamNormalized (id);
    }

    Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override { return inner->createView (name); }

private:
    template <typename Restore>
    Steinberg::tresult restoring (Restore&& restore);

    void letGoOfHandler();

    Steinberg::Vst::IEditController* inner = nullptr;
    RestoringComponentHandler* proxy = nullptr;
};
} // namespace vst3_entry
