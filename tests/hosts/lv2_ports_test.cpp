#include "../allocation_counter.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "lv2/atom/atom.h"
#include "lv2/atom/forge.h"
#include "lv2/atom/util.h"
#include "lv2/patch/patch.h"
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

#include <array>
#include <cstring>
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

// What a host hands the plug-in on instantiation.
struct HostSetup
{
    int64_t maxBlock = blockSize;
    bool maxBlockAsLong = false; // an atom:Long, as some hosts give it, rather than an atom:Int
    uint32_t bufferLength = blockSize;
    bool connectPorts = true;
};

class Host
{
public:
    explicit Host (HostSetup s = {}) : setup (s)
    {
        library = dlopen (BRUMMEL_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            throw std::runtime_error (dlerror());

        const auto getDescriptor = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
        descriptor = getDescriptor (0);

        maxBlock32 = (int32_t) setup.maxBlock;
        if (setup.maxBlockAsLong)
            options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int64_t), map (LV2_ATOM__Long), &setup.maxBlock };
        else
            options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock32 };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        handle = descriptor->instantiate (descriptor, rate, bundle().toRawUTF8(), features);
        if (handle == nullptr)
            throw std::runtime_error ("the plug-in did not instantiate");

        for (auto& a : audio)
            a.assign (setup.bufferLength, 0.0f);

        const float defaults[] = { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f };
        for (uint32_t i = 0; i < 7; ++i)
            controls[i] = defaults[i];

        if (setup.connectPorts)
        {
            for (uint32_t c = 0; c < 4; ++c)
                descriptor->connect_port (handle, c, audio[c].data());

            descriptor->connect_port (handle, 4, atomIn.data());
            descriptor->connect_port (handle, 5, atomOut.data());
            descriptor->connect_port (handle, 6, &latency);
            descriptor->connect_port (handle, 7, &freeWheeling);
            descriptor->connect_port (handle, 8, &enabled);

            for (uint32_t i = 0; i < 7; ++i)
                descriptor->connect_port (handle, firstParameterPort + i, &controls[i]);
        }

        clearEvents();
        descriptor->activate (handle);
    }

    static juce::String bundle() { return juce::File (BRUMMEL_LV2_BINARY).getParentDirectory().getFullPathName() + "/"; }

    ~Host()
    {
        descriptor->deactivate (handle);
        descriptor->cleanup (handle);
        dlclose (library);
    }

    void run (uint32_t samples = blockSize)
    {
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        out->atom = { (uint32_t) (atomOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), chunkType };
        descriptor->run (handle, samples);
        clearEvents();
    }

    // A patch:Set of one of the framework's parameter properties, sent with the next run.
    void sendPatchSet (const char* id, float value)
    {
        // The framework's property for a parameter: its ID escaped as a URL parameter and
        // then as a Turtle name.
        auto name = juce::URL::addEscapeChars (id, true);
        for (auto& c : { '%', '+', '.' })
            name = name.replaceCharacter (c, '_');
        const auto property = map ((juce::String (descriptor->URI) + ":" + name).toRawUTF8());

        std::array<uint8_t, 512> body {};
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &mapFeature);
        lv2_atom_forge_set_buffer (&forge, body.data(), body.size());
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (&forge, &frame, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &frame);

        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
        const auto* object = reinterpret_cast<const LV2_Atom*> (body.data());
        auto* event = lv2_atom_sequence_end (&sequence->body, sequence->atom.size);
        event->time.frames = 0;
        std::memcpy (&event->body, object, sizeof (LV2_Atom) + object->size);
        sequence->atom.size += (uint32_t) lv2_atom_pad_size (sizeof (LV2_Atom_Event) + object->size);
    }

    float* audioPort (uint32_t port) { return audio[port].data(); }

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
    LV2_Options_Option options[2] {};
    LV2_Feature mapFeatureEntry { LV2_URID__map, &mapFeature };
    LV2_Feature optionsEntry { LV2_OPTIONS__options, options };
    LV2_Feature boundedEntry { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[4] { &mapFeatureEntry, &optionsEntry, &boundedEntry, nullptr };

    void clearEvents()
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
        in->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
        in->body = { 0, 0 };
    }

    HostSetup setup;
    LV2_URID chunkType = map (LV2_ATOM__Chunk), sequenceType = map (LV2_ATOM__Sequence);
    int32_t maxBlock32 = 0;
    std::vector<float> audio[4];
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (512);
    std::vector<uint64_t> atomOut = std::vector<uint64_t> (2048);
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

    // The host moves a port and shows the editor before the plug-in's next run: the
    // editor does not answer with the value the processor still holds, which would undo
    // the host's change at the run after.
    written.values.clear();
    for (float v : { -9.0f, 4.0f, 11.5f })
    {
        host.control (depthPort) = v;
        ui->port_event (uiHandle, depthPort, sizeof (float), 0, &v);
        idle->idle (uiHandle);
        EXPECT_TRUE (written.values.empty()) << v;
        host.run();
        idle->idle (uiHandle);
        EXPECT_TRUE (written.values.empty()) << v;
        EXPECT_FLOAT_EQ (host.saved ("Depth"), v);
    }

    ui->cleanup (uiHandle);
    dlclose (library);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}

namespace
{
constexpr uint32_t inputGainPort = firstParameterPort;
constexpr uint32_t bypassPort = firstParameterPort + 6;

// The state's own string property, as a damaged session or preset file may hold it.
std::map<uint32_t, std::string> withStateText (Host& host, std::map<uint32_t, std::string> state, const std::string& text)
{
    for (auto& [key, value] : state)
        value = text + '\0';
    juce::ignoreUnused (host);
    return state;
}
} // namespace

TEST (Lv2Ports, ARestoreReadsBackExactlyWhicheverOrderTheHostMovesThePortsIn)
{
    // The state holds Depth 7.5 and Input Gain 3.37 dB; the host's ports are moved to other
    // values before or after the restore, with or without a run in between. A port moved
    // before the restore never counts; one moved after it does.
    enum class Step
    {
        movePorts,
        run,
        restore,
        writeStatesValues // as a host restores the ports the state holds, after the plug-in's own state
    };

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        float depth, inputGain;
    };

    using S = Step;
    const Case cases[] = {
        { "moved and run, then restored", { S::movePorts, S::run, S::restore, S::run, S::run }, 7.5f, 3.37f },
        { "moved, then restored before a run", { S::movePorts, S::restore, S::run, S::run }, 7.5f, 3.37f },
        { "restored, then the state's port values written", { S::movePorts, S::run, S::restore, S::writeStatesValues, S::run, S::run }, 7.5f, 3.37f },
        { "restored, run, then moved", { S::restore, S::run, S::movePorts, S::run }, -3.0f, -12.5f },
        { "restored, then moved before a run", { S::run, S::restore, S::movePorts, S::run }, -3.0f, -12.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Host host;
        host.control (depthPort) = 7.5f;
        host.control (inputGainPort) = 3.37f;
        host.run();
        const auto state = host.saveAll();
        const float savedGain = host.saved ("Input Gain");

        host.control (depthPort) = 1.0f;
        host.control (inputGainPort) = 0.5f;
        host.run();

        for (auto step : c.steps)
        {
            switch (step)
            {
                case S::movePorts:
                    host.control (depthPort) = -3.0f;
                    host.control (inputGainPort) = -12.5f;
                    break;
                case S::run: host.run(); break;
                case S::restore: ASSERT_EQ (host.restore (state), LV2_STATE_SUCCESS); break;
                case S::writeStatesValues:
                    host.control (depthPort) = 7.5f;
                    host.control (inputGainPort) = 3.37f;
                    break;
            }
        }

        EXPECT_EQ (host.saved ("Depth"), c.depth);
        EXPECT_EQ (host.saved ("Input Gain"), c.inputGain == 3.37f ? savedGain : c.inputGain);
    }
}

TEST (Lv2Ports, ADamagedStateIsRefusedAndChangesNothing)
{
    Host host;
    host.control (depthPort) = 4.5f;
    host.run();
    const auto state = host.saveAll();

    // Sizes that are negative, beyond 2^31, beyond the reader's 1 MiB or beyond what the
    // text carries, and text that is no size at all.
    const std::string damaged[] = { "-5.ABCD", "-1.", "4294967295.A", "3000000000.AAAA", "18446744073709551621.AA", "2000000." + std::string (2700000, 'A'), "100.ABCD", ".ABCD", "12", "", " 5.ABCDEFGH", "+5.ABCDEFGH" };

    for (const auto& text : damaged)
    {
        SCOPED_TRACE (text.substr (0, 24));
        EXPECT_NE (host.restore (withStateText (host, state, text)), LV2_STATE_SUCCESS);
        host.run();
        EXPECT_FLOAT_EQ (host.saved ("Depth"), 4.5f);
    }

    // A sane state is still taken.
    host.control (depthPort) = -2.0f;
    host.run();
    ASSERT_EQ (host.restore (state), LV2_STATE_SUCCESS);
    host.run();
    EXPECT_FLOAT_EQ (host.saved ("Depth"), 4.5f);
}

TEST (Lv2Ports, AnyMaximumBlockLengthInstantiatesAndSoundsTheSame)
{
    // Whatever maximum the host names, the plug-in loads at once, and runs of any length
    // sound as the same stream in runs the host announced.
    constexpr uint32_t length = 3 * 20000;

    size_t allocations = 0;
    const auto stream = [&allocations] (Host& host, uint32_t runLength) {
        std::vector<float> out;
        out.reserve (2 * length);
        host.control (depthPort) = 9.0f;
        for (uint32_t done = 0; done < length; done += runLength)
        {
            const auto n = std::min (runLength, length - done);
            for (uint32_t i = 0; i < n; ++i)
            {
                host.audioPort (0)[i] = (float) (0.3 * std::sin ((done + i) * 0.031));
                host.audioPort (1)[i] = (float) (0.2 * std::sin ((done + i) * 0.017));
            }
            AllocationCounter counter;
            host.run (n);
            if (done > 0)
                allocations += counter.count();
            out.insert (out.end(), host.audioPort (2), host.audioPort (2) + n);
            out.insert (out.end(), host.audioPort (3), host.audioPort (3) + n);
        }
        return out;
    };

    Host reference (HostSetup { 512, false, 512 });
    const auto expected = stream (reference, 512);

    struct Case
    {
        int64_t maxBlock;
        bool asLong;
        uint32_t runLength;
    };
    const Case cases[] = { { -1, false, 4096 }, { 0, false, 20000 }, { 1, false, 700 }, { 256, false, 1000 }, { 2147483647, false, 20000 }, { 2147483648, true, 20000 }, { int64_t (1) << 40, true, 512 }, { -5, true, 333 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "maximum " << c.maxBlock << ", runs of " << c.runLength);
        const auto started = std::chrono::steady_clock::now();
        Host host (HostSetup { c.maxBlock, c.asLong, c.runLength });
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5));

        const auto out = stream (host, c.runLength);
        ASSERT_EQ (out.size(), expected.size());

        // The two are interleaved per run; compare channel by channel.
        const auto channel = [] (const std::vector<float>& v, uint32_t runLength, int which) {
            std::vector<float> r;
            for (size_t done = 0; done < length; done += runLength)
            {
                const auto n = std::min<size_t> (runLength, length - done);
                const auto* first = v.data() + 2 * done + (size_t) which * n;
                r.insert (r.end(), first, first + n);
            }
            return r;
        };

        for (int which = 0; which < 2; ++which)
            EXPECT_TRUE (channel (out, c.runLength, which) == channel (expected, 512, which)) << "output " << which;

        EXPECT_EQ (allocations, 0u);
        allocations = 0;
    }
}

TEST (Lv2Ports, ANonFiniteValueLeavesTheParameterAsItWas)
{
    struct Case
    {
        const char* id;
        uint32_t port;
        float finite; // taken, to show the message reached the parameter
    };
    const Case cases[] = { { "Bypass", bypassPort, 1.0f }, { "Depth EQ Switch", firstParameterPort + 4, 0.0f }, { "Depth", depthPort, 6.0f }, { "Input Gain", inputGainPort, -4.0f } };
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Host host;
        host.run();
        const float before = host.saved (c.id);

        for (float v : bad)
        {
            host.sendPatchSet (c.id, v);
            host.run();
            EXPECT_EQ (host.saved (c.id), before) << "patch:Set " << v;

            host.control (c.port) = v;
            host.run();
            EXPECT_EQ (host.saved (c.id), before) << "port " << v;
            host.control (c.port) = before;
            host.run();
        }

        host.sendPatchSet (c.id, c.finite);
        host.run();
        EXPECT_EQ (host.saved (c.id), c.finite);
    }
}

TEST (Lv2Ports, ACarelessHostIsRefusedOrHeardAsSilence)
{
    void* library = dlopen (BRUMMEL_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr);
    const auto* descriptor = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor")) (0);
    EXPECT_EQ (descriptor->instantiate (descriptor, rate, Host::bundle().toRawUTF8(), nullptr), nullptr);
    const LV2_Feature* none[] = { nullptr };
    EXPECT_EQ (descriptor->instantiate (descriptor, rate, Host::bundle().toRawUTF8(), none), nullptr);
    dlclose (library);

    // Run before any port is connected.
    {
        Host unconnected (HostSetup { blockSize, false, blockSize, false });
        unconnected.run();
        unconnected.run();
    }

    // An input and the event output left unconnected: the input is heard as silence, and
    // the control ports still work.
    Host careless, silent;
    careless.descriptor->connect_port (careless.handle, 0, nullptr);
    careless.descriptor->connect_port (careless.handle, 5, nullptr);

    for (int block = 0; block < 40; ++block)
    {
        for (auto* host : { &careless, &silent })
        {
            for (uint32_t i = 0; i < blockSize; ++i)
            {
                host->audioPort (0)[i] = host == &careless ? 0.7f : 0.0f; // not connected: never read
                host->audioPort (1)[i] = (float) (0.25 * std::sin ((block * (int) blockSize + (int) i) * 0.05));
            }
            host->control (depthPort) = 8.0f;
            host->run();
        }

        for (uint32_t c = 2; c < 4; ++c)
            ASSERT_TRUE (std::equal (careless.audioPort (c), careless.audioPort (c) + blockSize, silent.audioPort (c)))
                << "block " << block << ", output " << c;
    }

    EXPECT_FLOAT_EQ (careless.saved ("Depth"), 8.0f);
}
