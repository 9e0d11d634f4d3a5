// Prints what a VST3 module's factory reports, through the format's C interface as a
// host calls it, as JSON: the factory's information and each class's, for comparing
// with the bundle's Contents/Resources/moduleinfo.json.
// Usage: brummel_vst3_factory_report MODULE.vst3

#include <windows.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <cstdio>
#include <string>

namespace
{
using namespace Steinberg;

// Makes a JSON string by putting a backslash before quotes and backslashes: a"b becomes "a\"b".
// Other bytes go through unchanged. The text must end with a zero.
std::string quoted (const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c != 0; ++c)
    {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + "\"";
}

// Writes the 16 bytes in the order they are stored, as 32 digits without dashes or regrouping.
std::string hex (const TUID id)
{
    std::string out;
    // Room for two digits and the terminator.
    char byte[3];
    for (int i = 0; i < 16; ++i)
    {
        // Where char is signed, a byte such as 0xF0 would widen to FFFFFFF0 and be cut to "FF".
        // Going through unsigned char keeps it "F0".
        std::snprintf (byte, sizeof (byte), "%02X", unsigned (static_cast<unsigned char> (id[i])));
        out += byte;
    }
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: brummel_vst3_factory_report MODULE.vst3\n");
        return 2;
    }
    HMODULE module = LoadLibraryA (argv[1]);
    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    using Entry = bool (*)();
    using GetFactory = IPluginFactory*(PLUGIN_API*) ();
    auto initDll = reinterpret_cast<Entry> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll")));
    auto getFactory = reinterpret_cast<GetFactory> (reinterpret_cast<void*> (GetProcAddress (module, "GetPluginFactory")));
    // The order matters: InitDll runs only if both functions exist, and it must have succeeded
    // before the factory is asked for.
    if (initDll == nullptr || getFactory == nullptr || ! initDll())
    {
        std::fprintf (stderr, "no InitDll or GetPluginFactory, or InitDll failed\n");
        return 1;
    }
    IPluginFactory* factory = getFactory();
    // The second interface is needed for version, SDK version and subcategories, which the first
    // does not report. A successful query adds a reference, so both pointers are released at the
    // end.
    IPluginFactory2* factory2 = nullptr;
    PFactoryInfo info {};
    if (factory == nullptr || factory->getFactoryInfo (&info) != kResultOk
        || factory->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)) != kResultOk)
    {
        std::fprintf (stderr, "no factory information or no IPluginFactory2\n");
        return 1;
    }
    std::printf ("{\n  \"Factory Info\": {\"Vendor\": %s, \"URL\": %s, \"E-Mail\": %s, \"Flags\": %d},\n  \"Classes\": [",
                 quoted (info.vendor).c_str(),
                 quoted (info.url).c_str(),
                 quoted (info.email).c_str(),
                 int (info.flags));
    const int32 count = factory2->countClasses();
    for (int32 i = 0; i < count; ++i)
    {
        // Cleared on each pass, so nothing of one class can show up in the next.
        PClassInfo2 c {};
        if (factory2->getClassInfo2 (i, &c) != kResultOk)
            return 1;
        // The comma goes before each class but the first, so the list never ends in one, and a
        // factory with no classes still gives a valid empty array.
        std::printf ("%s\n    {\"CID\": \"%s\", \"Category\": %s, \"Name\": %s, \"Vendor\": %s, \"Version\": %s, "
                     "\"SDKVersion\": %s, \"Sub Categories\": %s, \"Class Flags\": %u, \"Cardinality\": %d}",
                     i == 0 ? "" : ",",
                     hex (c.cid).c_str(),
                     quoted (c.category).c_str(),
                     quoted (c.name).c_str(),
                     quoted (c.vendor).c_str(),
                     quoted (c.version).c_str(),
                     quoted (c.sdkVersion).c_str(),
                     quoted (c.subCategories).c_str(),
                     unsigned (c.classFlags),
                     int (c.cardinality));
    }
    std::printf ("\n  ]\n}\n");
    // Both references go back before ExitDll, since the factory's code and data belong to the
    // module that it shuts down.
    factory2->release();
    factory->release();
    // Unlike the two functions above, this one may be missing without an error.
    auto exitDll = reinterpret_cast<Entry> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll")));
    if (exitDll != nullptr)
        exitDll();
    return 0;
}
