#include "vst3_bundle.h"
#include "vst3_module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <gtest/gtest.h>

#include <cstring>

// The class the binary's factory exports, read with the SDK's own interfaces: the
// framework's host hides the class identifier behind a hash, and that identifier is where
// the manufacturer and product codes end up.

using namespace Steinberg;
using vst3_module::Module;

TEST (Vst3Factory, AudioClassCarriesCodesCategoryVendorAndVersion)
{
    Module module (vst3_bundle::library());
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo;
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Tessary");

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    int audioClasses = 0;

    for (int32 i = 0; i < factory2->countClasses(); ++i)
    {
        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);

        if (std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        ++audioClasses;
        EXPECT_STREQ (info.name, "The Brummel");
        EXPECT_STREQ (info.vendor, "Tessary");
        EXPECT_STREQ (info.version, "1.0.0");
        EXPECT_STREQ (info.subCategories, "Fx|Spatial");

        // The last eight bytes of the class identifier are the two codes, big-endian.
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (info.cid) + 8, 8), "TsryTbrm");
    }

    EXPECT_EQ (audioClasses, 1);
    factory2->release();
}
