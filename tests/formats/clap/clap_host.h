/*
 * Loads a plug-in binary through its exported C entry point and drives instances of it from a
 * test. A Plugin is created against a Host, whose callbacks find their way back to the object
 * through the host_data pointer, so the Host has to be made first and outlive it. Event lists and
 * state streams reach the plug-in the same way, as C structs with a context pointer and
 * captureless lambdas. Wrong-thread calls are collected rather than thrown, and a test reads them
 * once its calls are done.
 */
#pragma once

#include <clap/clap.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A CLAP host of our own, through the C interface alone: it opens the built file, keeps
// the thread it was made on as its main thread, runs audio calls on a thread of their
// own, and records every call the plug-in makes into it on the wrong thread.
namespace our_clap_host
{
// The file, opened and initialised once for the test binary, as a host scans it.
inline const clap_plugin_entry_t& entry()
{
    // The static initialiser runs once even if several threads arrive together. If it throws,
    // nothing is stored and the next call tries again.
    static const clap_plugin_entry_t* opened = [] {
        // RTLD_NOW resolves the functions the binary needs here, so a missing one fails at this
        // line with a dlerror text and not in the middle of a test. RTLD_LOCAL keeps its symbols
        // from serving libraries loaded later.
        void* handle = dlopen (BRUMMEL_CLAP_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error (std::string ("cannot open the CLAP: ") + dlerror());
        const auto* e = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
        if (e == nullptr || ! e->init (BRUMMEL_CLAP_BINARY))
            throw std::runtime_error ("clap_entry missing or its init failed");
        return e;
    }();
    return *opened;
}

// Asks the entry each time; only the opening and init behind it are done once.
inline const clap_plugin_factory_t& factory()
{
    const auto* f = static_cast<const clap_plugin_factory_t*> (entry().get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (f == nullptr)
        throw std::runtime_error ("no plug-in factory");
    return *f;
}

class Host
{
public:
    Host() : mainThread (std::this_thread::get_id())
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "brummel-clap-test-host";
        host.vendor = "Tessary";
        host.url = "";
        host.version = "1";
        // Lambdas without captures convert to the plain function pointers the C struct wants, so
        // the Host comes from the pointer passed in. Ids are compared by content, since the
        // plug-in's string lies at another address. An extension not listed here gets null, which
        // means unsupported.
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void* {
            auto& self = of (h);
            if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
                return &self.threadCheck;
            if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
                return &self.latency;
            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                return &self.params;
            return nullptr;
        };
        // Requests are accepted and dropped: the test itself decides when to restart, process or
        // call back.
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t*) {};

        threadCheck.is_main_thread = [] (const clap_host_t* h) { return of (h).onMainThread(); };
        threadCheck.is_audio_thread = [] (const clap_host_t* h) { return of (h).onAudioThread(); };
        // A call from the wrong thread is recorded and still counted, so both results can be
        // checked.
        latency.changed = [] (const clap_host_t* h) {
            of (h).mainOnly ("latency.changed");
            ++of (h).latencyChanges;
        };
        params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags) {
            of (h).mainOnly ("params.rescan");
            of (h).rescans.push_back (flags);
        };
        params.clear = [] (const clap_host_t* h, clap_id, clap_param_clear_flags) { of (h).mainOnly ("params.clear"); };
        params.request_flush = [] (const clap_host_t*) {};
    }

    const clap_host_t* get() const noexcept { return &host; }

    bool onMainThread() const noexcept { return std::this_thread::get_id() == mainThread; }
    // Between onAudio calls the stored id is the default one, which equals no running thread, so
    // this is false everywhere.
    bool onAudioThread() const noexcept { return std::this_thread::get_id() == audioThread.load(); }

    // Runs calls as the host's audio thread does, and waits for them.
    void onAudio (const std::function<void()>& calls)
    {
        // Each call gets a new thread. An exception leaving the function would end the process, so
        // calls must not throw. Capturing by reference works because join keeps this frame alive
        // until the thread is done.
        std::thread audio ([&] {
            audioThread = std::this_thread::get_id();
            calls();
            // Cleared before the thread ends, because the system may give its id to a later
            // thread, which would then pass for the audio thread.
            audioThread = std::thread::id();
        });
        audio.join();
    }

    // What the plug-in called on the wrong thread.
    std::vector<std::string> violations() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return wrongThread;
    }

    // Not covered by the mutex: read these after onAudio has returned.
    int latencyChanges = 0;
    std::vector<clap_param_rescan_flags> rescans;

private:
    static Host& of (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

    void mainOnly (const char* function)
    {
        if (! onMainThread())
        {
            std::lock_guard<std::mutex> lock (mutex);
            wrongThread.push_back (std::string (function) + " called off the main thread");
        }
    }

    const std::thread::id mainThread;
    std::atomic<std::thread::id> audioThread {};
    clap_host_t host {};
    clap_host_thread_check_t threadCheck {};
    clap_host_latency_t latency {};
    clap_host_params_t params {};
    // Mutable so that violations() can lock it while const.
    mutable std::mutex mutex;
    std::vector<std::string> wrongThread;
};

// Parameter value events, in time order, as the host's input queue.
class EventList
{
public:
    // Events are kept in the order added and not sorted, so the caller adds them by rising time.
    void add (uint32_t time, clap_id id, double value)
    {
        clap_event_param_value_t e {};
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        e.cookie = nullptr;
        // In CLAP, -1 is a wildcard: the event addresses the parameter as a whole, not one note,
        // port, channel or key.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        events.push_back (e);
    }

    const clap_input_events_t* input() const noexcept { return &in; }
    size_t size() const noexcept { return events.size(); }
    const clap_event_param_value_t& operator[] (size_t i) const noexcept { return events[i]; }
    void clear() noexcept { events.clear(); }

private:
    std::vector<clap_event_param_value_t> events;
    // Holds this list's own address, so the list must stay in place while the plug-in reads it.
    // Header pointers handed out hold until the next add or clear.
    clap_input_events_t in { this,
                             [] (const clap_input_events_t* list) {
                                 return (uint32_t) static_cast<const EventList*> (list->ctx)->events.size();
                             },
                             [] (const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
                                 const auto& all = static_cast<const EventList*> (list->ctx)->events;
                                 return index < all.size() ? &all[index].header : nullptr;
                             } };
};

// A plug-in instance with the extensions a host uses.
struct Plugin
{
    Plugin (Host& h, const char* id) : host (h)
    {
        plugin = factory().create_plugin (&factory(), host.get(), id);
        if (plugin == nullptr || ! plugin->init (plugin))
            throw std::runtime_error (std::string ("cannot create ") + id);
        // Extensions are fetched after init, as CLAP requires. One the plug-in lacks stays null,
        // so a test checks the pointer before relying on it.
        ports = extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
        params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
        latency = extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
        tail = extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    }

    ~Plugin() { plugin->destroy (plugin); }

    // Two copies would destroy the same instance twice.
    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    double value (clap_id id) const
    {
        double v = -12345.0;
        if (! params->get_value (plugin, id, &v))
            throw std::runtime_error ("get_value refused");
        return v;
    }

    // Values come in index order; get_info turns each index into the id that value() needs.
    std::vector<double> values() const
    {
        std::vector<double> all;
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info_t info {};
            params->get_info (plugin, i, &info);
            all.push_back (value (info.id));
        }
        return all;
    }

    std::string save() const
    {
        std::string bytes;
        // Takes every write whole and reports its full size, so the plug-in never sees a partial
        // write.
        clap_ostream_t out { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                                static_cast<std::string*> (s->ctx)->append (static_cast<const char*> (data), size);
                                return (int64_t) size;
                            } };
        if (! state->save (plugin, &out))
            throw std::runtime_error ("state save failed");
        return bytes;
    }

    // Feeds the bytes a few at a time, as a host's file does; failAfter gives a read
    // error once that many bytes are read.
    bool load (const std::string& bytes, long failAfter = -1) const
    {
        struct Source
        {
            const std::string& bytes;
            size_t position;
            long failAfter;
        } source { bytes, 0, failAfter };

        clap_istream_t in { &source, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                               auto& src = *static_cast<Source*> (s->ctx);
                               // Checked before a read, not within it: with failAfter 10, reads of
                               // 7 bytes start at 0 and 7 and succeed, and the one at 14 fails.
                               // Zero fails at once, a negative value never.
                               if (src.failAfter >= 0 && src.position >= (size_t) src.failAfter)
                                   return -1;
                               // For 20 bytes and a large buffer the reads give 7, 7, 6 and then
                               // 0, which marks the end of the stream.
                               const auto n = std::min<uint64_t> ({ size, 7, src.bytes.size() - src.position });
                               std::memcpy (buffer, src.bytes.data() + src.position, n);
                               src.position += n;
                               return (int64_t) n;
                           } };
        // A refusal is returned, not thrown, so a test can expect a broken state to be rejected.
        return state->load (plugin, &in);
    }

    Host& host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_tail_t* tail = nullptr;
};
} // namespace our_clap_host
