#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace vst3_module
{
using namespace Steinberg;

// Opens the module the way the SDK's Linux hosts do and closes it again.
class Module
{
public:
    // A juce::File, or anything else that names its path; the header needs no framework,
    // so that a host built without one can use it.
    template <typename File, typename = decltype (std::declval<const File&>().getFullPathName())>
    explicit Module (const File& library) : Module (library.getFullPathName().toStdString())
    {
    }

    explicit Module (const std::string& library)
        : handle (dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            throw std::runtime_error (dlerror());

        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory*(PLUGIN_API*) ()> (dlsym (handle, "GetPluginFactory"));

        if (entry == nullptr || getFactory == nullptr || ! entry (handle))
            throw std::runtime_error ("not a VST3 module");

        factory = getFactory();
    }

    ~Module()
    {
        // Released before the library is closed, since release() runs code inside it.
        if (factory != nullptr)
            factory->release();

        // A library without this function is simply closed.
        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
            exit();

        dlclose (handle);
    }

    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
};
} // namespace vst3_module
