// The CLAP file's entry point and its plug-in factory. The plug-in is ours, written from
// the CLAP headers: the framework has no CLAP wrapper, and the processor is created
// directly behind it (see clap_instance.cpp).

#include "plugin/formats/clap/clap_descriptors.h"
#include "plugin/formats/clap/clap_instance.h"

#include <clap/clap.h>

#include <cstring>

namespace
{
const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) { return clap_descriptors::count; },
    [] (const clap_plugin_factory_t*, uint32_t index) { return clap_descriptors::get (index); },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t* {
        const auto* descriptor = clap_descriptors::find (id);
        if (host == nullptr || descriptor == nullptr || ! clap_version_is_compatible (host->clap_version))
            return nullptr;
        return (new ClapInstance (*host, *descriptor))->plugin();
    },
};

bool init (const char*) { return true; }
void deinit() {}

const void* getFactory (const char* id)
{
    return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry { CLAP_VERSION_INIT, init, deinit, getFactory };
