/*
 * Asks a VST3 editor view for three content scales and checks the size it reports after each. The
 * test plays the host: it finds the audio class in the module's factory, creates the component and
 * then the controller the component names, connects the two, and opens the view from the
 * controller. The scale interface comes from that view, so requests go in through one interface
 * and sizes are read back through the other. Teardown undoes the set-up before the module,
 * declared first, goes out of scope.
 */
#include "vst3_bundle.h"
#include "vst3_module.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <gtest/gtest.h>

#include <cstring>

// A HiDPI host's content-scale request, through the SDK's interfaces as such a host makes
// it: the editor's view reports the window at that many times its size, and back again.
// (That the editor draws itself anew at the size, rather than magnified, the editor's own
// tests check.)

using namespace Steinberg;

TEST (Vst3Scale, AContentScaleRequestSizesTheView)
{
    vst3_module::Module module (vst3_bundle::library());

    TUID audioClass {};
    for (int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        PClassInfo info;
        ASSERT_EQ (module.factory->getClassInfo (i, &info), kResultOk);
        if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
            std::memcpy (audioClass, info.cid, sizeof (TUID));
    }

    Vst::IComponent* component = nullptr;
    ASSERT_EQ (module.factory->createInstance (audioClass, Vst::IComponent::iid, reinterpret_cast<void**> (&component)), kResultOk);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    // The component itself names its controller class, so the pairing is not written into the
    // test.
    TUID controllerClass {};
    ASSERT_EQ (component->getControllerClassId (controllerClass), kResultOk);
    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (module.factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)), kResultOk);
    ASSERT_EQ (controller->initialize (nullptr), kResultOk);

    // queryInterface hands out a further reference, so the two connection points are released
    // separately from the objects they belong to.
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint)), kResultOk);
    ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint)), kResultOk);
    ASSERT_EQ (componentPoint->connect (controllerPoint), kResultOk);
    ASSERT_EQ (controllerPoint->connect (componentPoint), kResultOk);

    IPlugView* view = controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);

    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ (view->queryInterface (IPlugViewContentScaleSupport::iid, reinterpret_cast<void**> (&scaling)), kResultOk);

    // An ASSERT would return without a value, which a lambda returning a pair cannot do, hence
    // EXPECT.
    const auto sizeOf = [view] {
        ViewRect r {};
        EXPECT_EQ (view->getSize (&r), kResultTrue);
        return std::make_pair (r.getWidth(), r.getHeight());
    };

    EXPECT_EQ (sizeOf(), std::make_pair (720, 480));
    EXPECT_EQ (view->canResize(), kResultFalse);

    // Factors apply to the unscaled 720 by 480, not to the current size: 1.5 after 2.0 must give
    // 1080 by 720, where compounding would give 2160 by 1440.
    const struct
    {
        float factor;
        int width, height;
    } requests[] = { { 2.0f, 1440, 960 }, { 1.5f, 1080, 720 }, { 1.0f, 720, 480 } };

    for (const auto& r : requests)
    {
        EXPECT_EQ (scaling->setContentScaleFactor (r.factor), kResultTrue);
        EXPECT_EQ (sizeOf(), std::make_pair (r.width, r.height)) << r.factor;
    }

    scaling->release();
    view->release();
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    componentPoint->release();
    controllerPoint->release();
    controller->terminate();
    controller->release();
    component->terminate();
    component->release();
}
