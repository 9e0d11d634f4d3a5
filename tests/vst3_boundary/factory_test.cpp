#include "plugin/formats/vst3/factory.h"

#include <gtest/gtest.h>

#include <cstring>

// The entry's factory around framework factories that offer fewer interfaces than
// IPluginFactory3: a host asks the wrapper for each interface, as hosts do, and uses
// what it is given.

namespace
{
using namespace Steinberg;

// A framework factory of one class that offers IPluginFactory2 and 3 only if told to,
// and counts the references held to it.
class FakeFactory final : public IPluginFactory3
{
public:
    FakeFactory (bool offers2, bool offers3) : has2 (offers2), has3 (offers3) {}

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        const auto is = [&] (const TUID asked) { return FUnknownPrivate::iidEqual (requested, asked); };

        if (is (FUnknown::iid) || is (IPluginFactory::iid) || (has2 && is (IPluginFactory2::iid)) || (has3 && is (IPluginFactory3::iid)))
        {
            addRef();
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo*) override { return kResultOk; }
    int32 PLUGIN_API countClasses() override { return 1; }
    tresult PLUGIN_API getClassInfo (int32, PClassInfo*) override { return kResultOk; }

    tresult PLUGIN_API getClassInfo2 (int32, PClassInfo2* info) override
    {
        std::strcpy (info->name, "Fake");
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32, PClassInfoW*) override { return kResultOk; }
    tresult PLUGIN_API setHostContext (FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API createInstance (FIDString, FIDString, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }

    int references = 1;

private:
    const bool has2, has3;
};

const vst3_entry::Factory::Wrapping noWrapping {
    [] (Vst::IComponent* component) { return component; },
    [] (Vst::IEditController* controller) { return controller; },
    nullptr
};

struct InterfaceCase
{
    const char* name;
    bool offers2, offers3;
};

class FactoryInterfaces : public testing::TestWithParam<InterfaceCase>
{
};

TEST_P (FactoryInterfaces, OffersWhatTheFrameworkFactoryOffers)
{
    const auto& c = GetParam();
    FakeFactory framework (c.offers2, c.offers3);

    framework.addRef(); // the wrapper takes over this reference
    auto* factory = new vst3_entry::Factory (&framework, noWrapping);

    void* obj = &framework;
    ASSERT_EQ (factory->queryInterface (IPluginFactory2::iid, &obj), c.offers2 ? kResultOk : kNoInterface);
    if (c.offers2)
    {
        PClassInfo2 info {};
        EXPECT_EQ (static_cast<IPluginFactory2*> (obj)->getClassInfo2 (0, &info), kResultOk);
        EXPECT_STREQ (info.name, "Fake");
        static_cast<IPluginFactory2*> (obj)->release();
    }
    else
    {
        EXPECT_EQ (obj, nullptr);
    }

    obj = &framework;
    ASSERT_EQ (factory->queryInterface (IPluginFactory3::iid, &obj), c.offers3 ? kResultOk : kNoInterface);
    if (c.offers3)
        static_cast<IPluginFactory3*> (obj)->release();
    else
        EXPECT_EQ (obj, nullptr);

    // A host that calls without asking is told no, and nothing is reached through null.
    PClassInfo2 info {};
    PClassInfoW unicode {};
    EXPECT_EQ (factory->getClassInfo2 (0, &info), c.offers2 ? kResultOk : kNotImplemented);
    EXPECT_EQ (factory->getClassInfoUnicode (0, &unicode), c.offers3 ? kResultOk : kNotImplemented);
    EXPECT_EQ (factory->setHostContext (nullptr), c.offers3 ? kResultOk : kNotImplemented);

    // Every reference the wrapper took to the framework's factory is given back.
    EXPECT_EQ (factory->release(), 0u);
    EXPECT_EQ (framework.references, 1);
}

INSTANTIATE_TEST_SUITE_P (Vst3Entry, FactoryInterfaces,
                          testing::Values (InterfaceCase { "IPluginFactoryAlone", false, false },
                                           InterfaceCase { "UpToIPluginFactory2", true, false },
                                           InterfaceCase { "UpToIPluginFactory3", true, true }),
                          [] (const testing::TestParamInfo<InterfaceCase>& tested) { return std::string (tested.param.name); });
} // namespace
