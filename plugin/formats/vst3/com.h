#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

// The reference counting and interface queries every VST3 object of the entry shares.
namespace vst3_com
{
inline bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b)
{
    return Steinberg::FUnknownPrivate::iidEqual (a, b);
}

// Hands out object, with a reference, when requested is one of the Interfaces' IDs.
template <typename... Interfaces, typename Object>
bool offer (Object* object, const Steinberg::TUID requested, void** obj)
{
    if (! (sameIid (requested, Interfaces::iid) || ...))
        return false;

    object->addRef();
    *obj = object;
    return true;
}

// An object that lives while it is referenced: made with one reference, deleted as
// Self when the last is released.
template <typename Self, typename... Interfaces>
class Counted : public Interfaces...
{
public:
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete static_cast<Self*> (this);
        return left;
    }

private:
    std::atomic<Steinberg::uint32> references { 1 };
};

// An object its maker owns, lent to the framework for the length of one call: it
// offers only its own Interface, and references are not counted.
template <typename Interface>
class Lent : public Interface
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override
    {
        if (offer<Steinberg::FUnknown, Interface> (static_cast<Interface*> (this), requested, obj))
            return Steinberg::kResultOk;

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};
} // namespace vst3_com
