#include "plugin/formats/vst3/controller.h"

#include "plugin/host_bypass.h"

#include <cmath>

namespace vst3_entry
{
using namespace Steinberg;

namespace
{
constexpr size_t shortTitleLength = 8; // as the framework shortens every title

// ASCII text into a host's string, cut to length characters.
void copyText (const char* text, size_t length, Vst::String128 to)
{
    size_t i = 0;
    for (; i < length && i + 1 < sizeof (Vst::String128) / sizeof (Vst::TChar) && text[i] != 0; ++i)
        to[i] = (Vst::TChar) text[i];
    to[i] = 0;
}
} // namespace

Controller::~Controller()
{
    inner->release();
    letGoOfHandler();
}

tresult PLUGIN_API Controller::queryInterface (const TUID requested, void** obj)
{
    if (vst3_com::offer<FUnknown, IPluginBase, Vst::IEditController> (static_cast<Vst::IEditController*> (this), requested, obj))
        return kResultOk;

    return inner->queryInterface (requested, obj);
}

tresult PLUGIN_API Controller::setParamNormalized (Vst::ParamID id, Vst::ParamValue value)
{
    return std::isfinite (value) ? inner->setParamNormalized (id, value) : kInvalidArgument;
}

tresult PLUGIN_API Controller::terminate()
{
    const auto result = inner->terminate();
    letGoOfHandler();
    return result;
}

tresult PLUGIN_API Controller::setComponentState (IBStream* state)
{
    return restoring ([&] { return inner->setComponentState (state); });
}

tresult PLUGIN_API Controller::setState (IBStream* state)
{
    return restoring ([&] { return inner->setState (state); });
}

tresult PLUGIN_API Controller::getParameterInfo (int32 index, Vst::ParameterInfo& info)
{
    const auto result = inner->getParameterInfo (index, info);

    if (result == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
    {
        copyText (host_bypass::name, sizeof (info.title) / sizeof (info.title[0]), info.title);
        copyText (host_bypass::name, shortTitleLength, info.shortTitle);
    }

    return result;
}

// The framework gets the host's handler behind one of ours, a new one for each host
// handler, so that the framework asks each for its other interfaces.
tresult PLUGIN_API Controller::setComponentHandler (Vst::IComponentHandler* handler)
{
    if (handler != nullptr && proxy != nullptr && proxy->host() == handler)
        return kResultTrue;

    auto* next = handler != nullptr ? new RestoringComponentHandler (handler) : nullptr;
    const auto result = inner->setComponentHandler (next);
    letGoOfHandler();
    proxy = next;
    return result;
}

template <typename Restore>
tresult Controller::restoring (Restore&& restore)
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

void Controller::letGoOfHandler()
{
    if (proxy == nullptr)
        return;

    proxy->detach();
    proxy->release();
    proxy = nullptr;
}
} // namespace vst3_entry
