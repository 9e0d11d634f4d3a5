/*
 * Forwards factory calls to the framework's factory and wraps the components and controllers it
 * makes. The constructor asks once for the two later interfaces; the pointers it gets decide what
 * queryInterface offers and whether the calls of those interfaces are forwarded. Each pointer
 * holds a reference, which the destructor gives back.
 */
#include "plugin/formats/vst3/factory.h"

namespace vst3_entry
{
using namespace Steinberg;

namespace
{
// A successful query adds a reference, which passes to the caller; a refused one gives null.
template <typename Interface>
Interface* queried (FUnknown& object)
{
    void* p = nullptr;
    return object.queryInterface (Interface::iid, &p) == kResultOk ? static_cast<Interface*> (p) : nullptr;
}
} // namespace

// The later two initialisers use inner, so it must stay declared ahead of inner2 and inner3.
Factory::Factory (IPluginFactory* frameworkFactory, Wrapping wrapping)
    : inner (frameworkFactory), inner2 (queried<IPluginFactory2> (*inner)), inner3 (queried<IPluginFactory3> (*inner)),
      wrap (wrapping)
{
}

Factory::~Factory()
{
    // Lets GetPluginFactory forget this object, so that its next call makes a new factory.
    if (wrap.gone != nullptr)
        wrap.gone (this);

    if (inner3 != nullptr)
        inner3->release();

    if (inner2 != nullptr)
        inner2->release();

    inner->release();
}

tresult PLUGIN_API Factory::queryInterface (const TUID requested, void** obj)
{
    // IPluginFactory3 derives from the earlier factory interfaces, so this one pointer serves for
    // them all.
    auto* self = static_cast<IPluginFactory3*> (this);

    if (vst3_com::offer<FUnknown, IPluginFactory> (self, requested, obj)
        || (inner2 != nullptr && vst3_com::offer<IPluginFactory2> (self, requested, obj))
        || (inner3 != nullptr && vst3_com::offer<IPluginFactory3> (self, requested, obj)))
        return kResultOk;

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Factory::getClassInfo2 (int32 index, PClassInfo2* info)
{
    return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented;
}

tresult PLUGIN_API Factory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
    return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
}

tresult PLUGIN_API Factory::setHostContext (FUnknown* context)
{
    return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
}

// The audio class is made as a component and wrapped, the controller class as a
// controller and wrapped; any other class as asked.
tresult PLUGIN_API Factory::createInstance (FIDString cid, FIDString requested, void** obj)
{
    void* created = nullptr;

    // The kind of class is found by trying: whichever interface the host requested, the class is
    // first asked for as a component.
    if (inner->createInstance (cid, Vst::IComponent::iid, &created) == kResultOk && created != nullptr)
    {
        auto* component = wrap.component (static_cast<Vst::IComponent*> (created));
        // The wrapper starts with one reference and a granted query makes it two, so the release
        // leaves the host's one. After a refused query the release takes it from one to zero,
        // which deletes the wrapper and releases the framework's component with it.
        const auto result = component->queryInterface (requested, obj);
        component->release();
        return result;
    }

    if (inner->createInstance (cid, Vst::IEditController::iid, &created) == kResultOk && created != nullptr)
    {
        auto* controller = wrap.controller (static_cast<Vst::IEditController*> (created));
        const auto result = controller->queryInterface (requested, obj);
        controller->release();
        return result;
    }

    return inner->createInstance (cid, requested, obj);
}
} // namespace vst3_entry
