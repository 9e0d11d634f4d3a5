#pragma once

// The host's component handler as the VST3 framework's controller sees it: every call
// goes on to the host, but for a restart the framework asks for while the host is
// restoring the controller's state on the same thread. Ardour 7.3 holds a lock of its own
// while it restores and takes that lock again in restartComponent, so a restart asked for
// then would wait for ever. Such a restart is posted to the plug-in's message thread and
// made once the restore has returned.

#include "plugin/formats/vst3/com.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <mutex>
#include <thread>

class RestoringComponentHandler final : public vst3_com::Counted<RestoringComponentHandler, Steinberg::Vst::IComponentHandler>
{
public:
    // Holds a reference to the host's handler for as long as it lives.
    explicit RestoringComponentHandler (Steinberg::Vst::IComponentHandler* hostHandler);
    ~RestoringComponentHandler();

    Steinberg::Vst::IComponentHandler* host() const noexcept { return hostHandler; }

    // From here on a posted restart no longer reaches the host: the controller has let
    // go of this handler (for another, for none, or at its end), and the framework with it.
    void detach();

    // Runs restore (the framework's setComponentState or setState); a restart the
    // framework asks for on this thread meanwhile is posted, to run after restore returns.
    template <typename Restore>
    Steinberg::tresult whileRestoring (Restore&& restore)
    {
        beginRestore();
        const auto result = restore();
        endRestore();
        return result;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

private:
    void beginRestore();
    void endRestore();
    void restartPosted();

    // The host's handler, addRef'd; null once detached.
    Steinberg::Vst::IComponentHandler* attachedHost();

    Steinberg::Vst::IComponentHandler* const hostHandler;
    std::mutex attachment;
    bool attached = true;

    // The thread restoring and how deep; the restart flags asked for meanwhile.
    std::atomic<std::thread::id> restoringThread {};
    int restoreDepth = 0;
    std::atomic<Steinberg::int32> deferredFlags { 0 };
};
