/*
 * Stands between the framework and the host's component handler, passing edits straight on but
 * holding back a restart requested by the thread that is inside a restore. beginRestore marks that
 * thread, restartComponent gathers flags while the mark stands, and the outermost endRestore
 * clears it and posts one call if flags were gathered. The posted call takes the flags and hands
 * them to the host unless detach came first.
 */
#include "plugin/formats/vst3/restoring_handler.h"

#include <juce_events/juce_events.h>

using namespace Steinberg;

namespace
{
// A reference to the handler that a posted call carries, so that the handler outlives it.
class HandlerReference
{
public:
    explicit HandlerReference (RestoringComponentHandler* h) : handler (h) { handler->addRef(); }
    HandlerReference (const HandlerReference& other) : handler (other.handler) { handler->addRef(); }
    // Each copy owns one reference; a plain member-wise assignment would overwrite the pointer
    // without releasing the old handler or counting the new one.
    HandlerReference& operator= (const HandlerReference&) = delete;
    ~HandlerReference() { handler->release(); }

    RestoringComponentHandler* operator->() const noexcept { return handler; }

private:
    RestoringComponentHandler* handler;
};
} // namespace

RestoringComponentHandler::RestoringComponentHandler (Vst::IComponentHandler* host) : hostHandler (host)
{
    hostHandler->addRef();
}

RestoringComponentHandler::~RestoringComponentHandler()
{
    hostHandler->release();
}

void RestoringComponentHandler::detach()
{
    const std::lock_guard<std::mutex> lock (attachment);
    attached = false;
}

Vst::IComponentHandler* RestoringComponentHandler::attachedHost()
{
    const std::lock_guard<std::mutex> lock (attachment);
    if (! attached)
        return nullptr;

    // Taken under the lock, so the caller holds its own reference and can call the host with the
    // lock released; a detach made during that call then does not block on the mutex. The caller
    // must release it.
    hostHandler->addRef();
    return hostHandler;
}

tresult PLUGIN_API RestoringComponentHandler::queryInterface (const TUID requested, void** obj)
{
    // Answered here before the host is asked, as the host would return its own handler and
    // restarts would then bypass the deferral.
    if (vst3_com::offer<FUnknown, Vst::IComponentHandler> (static_cast<Vst::IComponentHandler*> (this), requested, obj))
        return kResultOk;

    // The host's other handler interfaces (IComponentHandler2, 3, ...) are its own.
    return hostHandler->queryInterface (requested, obj);
}

tresult PLUGIN_API RestoringComponentHandler::beginEdit (Vst::ParamID id)
{
    return hostHandler->beginEdit (id);
}

tresult PLUGIN_API RestoringComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    return hostHandler->performEdit (id, value);
}

tresult PLUGIN_API RestoringComponentHandler::endEdit (Vst::ParamID id)
{
    return hostHandler->endEdit (id);
}

tresult PLUGIN_API RestoringComponentHandler::restartComponent (int32 flags)
{
    // A default-constructed id matches no running thread, so outside a restore, or from another
    // thread during one, the restart goes straight to the host.
    if (restoringThread.load() == std::this_thread::get_id())
    {
        // Requests merge by OR: flags 2 and then 8 reach the host as one restart with 10.
        deferredFlags |= flags;
        return kResultOk;
    }

    return hostHandler->restartComponent (flags);
}

void RestoringComponentHandler::beginRestore()
{
    if (restoreDepth++ == 0)
        restoringThread = std::this_thread::get_id();
}

void RestoringComponentHandler::endRestore()
{
    if (--restoreDepth > 0)
        return;

    restoringThread = std::thread::id();

    if (deferredFlags.load() == 0)
        return;

    // Flags asked for before an earlier post has run go with it; a post that finds none
    // left does nothing.
    juce::MessageManager::callAsync ([self = HandlerReference (this)] { self->restartPosted(); });
}

void RestoringComponentHandler::restartPosted()
{
    // Reading and clearing in one step means a flag added meanwhile is either in this call or left
    // for the next, not lost.
    const auto flags = deferredFlags.exchange (0);
    if (flags == 0)
        return;

    if (auto* host = attachedHost())
    {
        host->restartComponent (flags);
        host->release();
    }
}
