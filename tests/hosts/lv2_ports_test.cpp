#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/instance-access/instance-access.h"
#include "lv2/options/options.h"
#include "lv2/state/state.h"
#include "lv2/ui/ui.h"
#include "lv2/urid/urid.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

// Xlib's macros that clash with the test framework's names.
#undef None
#undef Bool
#undef Status

#include <map>

// The LV2 bundle's plug-in driven as a host drives it, through the C interface: what its
// control ports do to the processor, how they and a restored state agree, and what the
// editor tells the host. The processor's values are read from the state it saves.

namespace
{
constexpr double rate = 48000.0;
constexpr uint32_t blockSize = 256;
constexpr uint32_t firstParameterPort = 9; // after 4 audio, 2 atom, latency, free wheel, enabled
constexpr uint32_t depthPort = firstParameterPort + 2;
constexpr uint32_t depthEqPort = firstParameterPort + 3;

class Host
{
public:
    Host()
    {
        library = dlopen (BRUMMEL_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            throw std::runtime_error (dlerror());

        const auto getDescriptor = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
        descriptor = getDescriptor (0);

        options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        const auto bundle = juce::File (BRUMMEL_LV2_BINARY).getParentDirectory().getFullPathName() + "/";
        handle = descriptor->instantiate (descriptor, rate, bundle.toRawUTF8(), features);
        if (handle == nullptr)
            throw std::runtime_error ("the plug-in did not instantiate");

        for (uint32_t c = 0; c < 4; ++c)
            descriptor->connect_port (handle, c, audio[c]);

        descriptor->connect_port (handle, 4, &atomIn);
        descriptor->connect_port (handle, 5, atomOut.data());
        descriptor->connect_port (handle, 6, &latency);
        descriptor->connect_port (handle, 7, &freeWheeling);
        descriptor->connect_port (handle, 8, &enabled);

        const float defaults[] = { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f };
        for (uint32_t i = 0; i < 7; ++i)
        {
            controls[i] = defaults[i];
            descriptor->connect_port (handle, firstParameterPort + i, &controls[i]);
        }

        atomIn.atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        descriptor->activate (handle);
    }

    ~Host()
    {
        descriptor->deactivate (handle);
        descriptor->cleanup (handle);
        dlclose (library);
    }

    void run()
    {
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        out->atom = { (uint32_t) atomOut.size() - (uint32_t) sizeof (LV2_Atom), map (LV2_ATOM__Chunk) };
        descriptor->run (handle, blockSize);
    }

    float& control (uint32_t port) { return controls[port - firstParameterPort]; }

    const LV2_State_Interface& state() const
    {
        return *static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    // The processor's value of one parameter, from the state it saves.
    float saved (const char* id)
    {
        stored.clear();
        EXPECT_EQ (state().save (handle, store, this, LV2_STATE_IS_POD, features), LV2_STATE_SUCCESS);
        EXPECT_EQ (stored.size(), 1u);

        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String::fromUTF8 (stored.begin()->second.data()));
        auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8));
        if (xml != nullptr)
            for (auto* param : xml->getChildIterator())
                if (param->getStringAttribute ("id") == id)
                    return (float) param->getDoubleAttribute ("value");

        ADD_FAILURE() << "no " << id << " in the saved state";
        return 0.0f;
    }

    std::map<uint32_t, std::string> saveAll()
    {
        saved ("Depth");
        return stored;
    }

    LV2_State_Status restore (std::map<uint32_t, std::string> properties)
    {
        stored = std::move (properties);
        return state().restore (handle, retrieve, this, 0, features);
    }

    LV2_URID map (const char* uri)
    {
        const auto found = urids.emplace (uri, (LV2_URID) urids.size() + 1);
        return found.first->second;
    }

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Host*> (h)->map (uri); } };

private:
    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
    {
        static_cast<Host*> (h)->stored[key] = std::string (static_cast<const char*> (value), size);
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto* host = static_cast<Host*> (h);
        const auto found = host->stored.find (key);
        if (found == host->stored.end())
            return nullptr;

        *size = found->second.size();
        *type = host->map (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD;
        return found->second.data();
    }

    void* library = nullptr;
    std::map<std::string, LV2_URID> urids;
    std::map<uint32_t, std::string> stored;
    int32_t maxBlock = (int32_t) blockSize;
    LV2_Options_Option options[2] {};
    LV2_Feature mapFeatureEntry { LV2_URID__map, &mapFeature };
    LV2_Feature optionsEntry { LV2_OPTIONS__options, options };
    LV2_Feature boundedEntry { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[4] { &mapFeatureEntry, &optionsEntry, &boundedEntry, nullptr };

    float audio[4][blockSize] {};
    LV2_Atom_Sequence atomIn {};
    std::vector<uint8_t> atomOut = std::vector<uint8_t> (16384);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    float controls[7] {};
};
} // namespace

TEST (Lv2Ports, ControlPortsSetTheParameters)
{
    Host host;
    host.run();
    EXPECT_FLOAT_EQ (host.saved ("Depth"), 0.0f);

    host.control (depthPort) = 7.5f;
    host.control (depthEqPort) = 3.2f;
    host.run();
    EXPECT_FLOAT_EQ (host.saved ("Depth"), 7.5f);
    EXPECT_FLOAT_EQ (host.saved ("Depth EQ"), 3.2f);

    // Out of range, the value is held to the range.
    host.control (depthPort) = 40.0f;
    host.run();
    EXPECT_FLOAT_EQ (host.saved ("Depth"), 15.0f);
}

TEST (Lv2Ports, ARestoredStateKeepsItsValuesUntilThePortsMove)
{
    Host host;
    host.control (depthPort) = 7.5f;
    host.run();
    const auto state = host.saveAll();

    host.control (depthPort) = -3.0f;
    host.run();
    ASSERT_FLOAT_EQ (host.saved ("Depth"), -3.0f);

    // A host restores the state and the ports; the ports here still say -3.
    ASSERT_EQ (host.restore (state), LV2_STATE_SUCCESS);
    host.run();
    host.run();
    EXPECT_FLOAT_EQ (host.saved ("Depth"), 7.5f);

    host.control (depthPort) = 2.0f;
    host.run();
    EXPECT_FLOAT_EQ (host.saved ("Depth"), 2.0f);
}

TEST (Lv2Ports, APresetOfPortValuesAloneIsTakenAtOnce)
{
    Host host;
    host.run();

    // No state of the plug-in's own: the restore changes nothing, the ports rule.
    EXPECT_NE (host.restore ({}), LV2_STATE_SUCCESS);
    host.control (depthPort) = -6.5f;
    host.run();
    EXPECT_FLOAT_EQ (host.saved ("Depth"), -6.5f);
}

TEST (Lv2Ports, TheEditorWritesTheProcessorsValuesToThePorts)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    // A host's toolkit takes X errors in its stride: without a window manager the editor
    // sets properties whose names the server does not know.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
    XFlush (display);

    Host host;
    host.control (depthPort) = 7.5f;
    host.run();
    const auto state = host.saveAll();
    host.control (depthPort) = -3.0f;
    host.run();

    struct Written
    {
        std::map<uint32_t, float> values;
    } written;

    auto* library = dlopen (BRUMMEL_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr);
    const auto getUi = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor"));
    const auto* ui = getUi (0);
    ASSERT_NE (ui, nullptr);

    LV2_Feature access { LV2_INSTANCE_ACCESS_URI, host.handle };
    LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    LV2_Feature mapEntry { LV2_URID__map, &host.mapFeature };
    const LV2_Feature* features[] { &access, &parentFeature, &mapEntry, nullptr };

    const auto write = [] (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
        if (protocol == 0 && size == sizeof (float))
            static_cast<Written*> (controller)->values[port] = *static_cast<const float*> (buffer);
    };

    LV2UI_Widget widget = nullptr;
    const auto bundle = juce::File (BRUMMEL_LV2_BINARY).getParentDirectory().getFullPathName() + "/";
    auto uiHandle = ui->instantiate (ui, host.descriptor->URI, bundle.toRawUTF8(), write, &written, &widget, features);
    ASSERT_NE (uiHandle, nullptr);
    EXPECT_NE (widget, nullptr);

    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    // Hosts tell a new editor the ports' values; the editor answers only with changes.
    for (uint32_t i = 0; i < 7; ++i)
        ui->port_event (uiHandle, firstParameterPort + i, sizeof (float), 0, &host.control (firstParameterPort + i));
    idle->idle (uiHandle);
    EXPECT_TRUE (written.values.empty());

    // A state the host restores without the ports: the editor hands the host its values.
    ASSERT_EQ (host.restore (state), LV2_STATE_SUCCESS);
    host.run();
    idle->idle (uiHandle);
    ASSERT_EQ (written.values.count (depthPort), 1u);
    EXPECT_FLOAT_EQ (written.values[depthPort], 7.5f);
    EXPECT_EQ (written.values.size(), 1u);

    // The host takes the value; it does not come back as a change of its own.
    host.control (depthPort) = written.values[depthPort];
    host.run();
    EXPECT_FLOAT_EQ (host.saved ("Depth"), 7.5f);

    ui->cleanup (uiHandle);
    dlclose (library);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
