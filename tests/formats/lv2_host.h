#pragma once

#include "lv2/atom/atom.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/midi/midi.h"
#include "lv2/options/options.h"
#include "lv2/patch/patch.h"
#include "lv2/state/state.h"
#include "lv2/time/time.h"
#include "lv2/urid/urid.h"

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A host of our own for the LV2 binary, through its C interface alone: no framework of
// ours between the test and the plug-in, so that the sanitizer tree runs it as it is.
namespace lv2_host
{
// JUCE's base64 form of a block, as its LV2 state string holds it: "<size>.<characters>",
// six bits a character, least significant first.
inline std::string encode (const std::string& bytes)
{
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.size()) + ".";
    const size_t bits = bytes.size() * 8;

    for (size_t bit = 0; bit < bits; bit += 6)
    {
        unsigned value = 0;
        for (size_t k = 0; k < 6 && bit + k < bits; ++k)
            value |= ((unsigned) (unsigned char) bytes[(bit + k) / 8] >> ((bit + k) % 8) & 1u) << k;
        text += table[value];
    }

    return text;
}

inline std::string decode (const std::string& text)
{
    static const std::string table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};

    std::string bytes (std::stoul (text.substr (0, dot)), '\0');
    size_t bit = 0;

    for (size_t i = dot + 1; i < text.size() && text[i] != 0; ++i, bit += 6)
    {
        const auto value = table.find (text[i]);
        for (size_t k = 0; k < 6 && (bit + k) / 8 < bytes.size(); ++k)
            if ((value >> k) & 1u)
                bytes[(bit + k) / 8] = (char) (bytes[(bit + k) / 8] | (1 << ((bit + k) % 8)));
    }

    return bytes;
}

// The block the plug-in's state reader takes: "VC2!", a little-endian length, the text.
inline std::string stateBlock (const std::string& text, std::optional<uint32_t> storedLength = {})
{
    const uint32_t length = storedLength.value_or ((uint32_t) text.size() + 1);
    std::string block = "VC2!";
    for (int i = 0; i < 4; ++i)
        block += (char) ((length >> (8 * i)) & 0xff);
    return block + text + '\0';
}

// The ports of the two plug-ins in the bundle, in their order: audio, the event input and
// output, latency, free wheeling, enabled, then the seven parameters.
struct Layout
{
    uint32_t audioInputs;

    uint32_t audioPorts() const { return 2 * audioInputs; }
    uint32_t eventInput() const { return audioPorts(); }
    uint32_t firstParameter() const { return audioPorts() + 5; }
    uint32_t portCount() const { return firstParameter() + 7; }
};

constexpr uint32_t depthParameter = 2; // Input Gain, Output Gain, Depth, ...

class Plugin
{
public:
    static constexpr double rate = 48000.0;
    static constexpr uint32_t blockSize = 64;

    // index 0 is the stereo plug-in, 1 the mono one.
    explicit Plugin (uint32_t index = 0) : layout { index == 0 ? 2u : 1u }
    {
        library = dlopen (BRUMMEL_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            throw std::runtime_error (dlerror());

        const auto getDescriptor = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
        descriptor = getDescriptor (index);

        options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        const auto bundle = std::string (BRUMMEL_LV2_BINARY).substr (0, std::string (BRUMMEL_LV2_BINARY).rfind ('/') + 1);
        handle = descriptor->instantiate (descriptor, rate, bundle.c_str(), features);
        if (handle == nullptr)
            throw std::runtime_error ("the plug-in did not instantiate");

        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        controls = { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f };

        for (uint32_t port = 0; port < layout.portCount(); ++port)
            connectOwn (port);

        clearEvents();
        descriptor->activate (handle);
    }

    ~Plugin()
    {
        descriptor->deactivate (handle);
        descriptor->cleanup (handle);
        dlclose (library);
    }

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    // Connects a port to the buffer of ours it belongs to.
    void connectOwn (uint32_t port)
    {
        void* data = nullptr;
        if (port < layout.audioPorts())
            data = audio[port].data();
        else if (port == layout.eventInput())
            data = eventInput;
        else if (port == layout.eventInput() + 1)
            data = eventOutput.data();
        else if (port < layout.firstParameter())
            data = &status[port - layout.eventInput() - 2];
        else if (port < layout.portCount())
            data = &controls[port - layout.firstParameter()];
        descriptor->connect_port (handle, port, data);
    }

    // The event input as the host hands it over: a buffer of exactly its own size, so
    // that the sanitizer sees any read past it.
    void sendEvents (const std::vector<uint8_t>& sequence)
    {
        hostEvents.assign (sequence.begin(), sequence.end());
        eventInput = hostEvents.data();
        connectOwn (layout.eventInput());
    }

    // Runs a block of a steady sine on every input and returns the outputs.
    std::vector<float> run (uint32_t samples = blockSize)
    {
        for (uint32_t c = 0; c < layout.audioInputs; ++c)
            for (uint32_t i = 0; i < samples; ++i)
                audio[c][i] = (float) (0.3 * std::sin ((double) (played + i) * 0.031 * (c + 1)));

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventOutput.data());
        out->atom = { (uint32_t) (eventOutput.size() - sizeof (LV2_Atom)), map (LV2_ATOM__Chunk) };
        descriptor->run (handle, samples);
        played += samples;
        clearEvents();

        std::vector<float> result;
        for (uint32_t c = layout.audioInputs; c < layout.audioPorts(); ++c)
            result.insert (result.end(), audio[c].begin(), audio[c].begin() + samples);
        return result;
    }

    // The state string the plug-in saves.
    std::string saved()
    {
        stored.clear();
        if (state->save (handle, store, this, LV2_STATE_IS_POD, features) != LV2_STATE_SUCCESS || stored.size() != 1)
            throw std::runtime_error ("the plug-in saved no state");
        return stored.front();
    }

    // The value of one parameter in the saved state, as its text.
    std::string savedValue (const std::string& id)
    {
        const auto text = decode (saved());
        const auto at = text.find ("id=\"" + id + "\" value=\"");
        if (at == std::string::npos)
            return "none";
        const auto start = at + id.size() + 13;
        return text.substr (start, text.find ('"', start) - start);
    }

    // How the host's retrieve answers for the plug-in's state property.
    struct Retrieved
    {
        std::optional<std::string> value; // none: the host has no such property
        const char* type = LV2_ATOM__String;
    };

    LV2_State_Status restore (Retrieved r)
    {
        retrieved = std::move (r);
        return state->restore (handle, retrieve, this, 0, features);
    }

    LV2_URID map (const char* uri)
    {
        const auto found = urids.emplace (uri, (LV2_URID) urids.size() + 1);
        return found.first->second;
    }

    const Layout layout;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    std::array<float, 7> controls {};

private:
    static LV2_State_Status store (LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
    {
        static_cast<Plugin*> (h)->stored.emplace_back (static_cast<const char*> (value), size);
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle h, uint32_t, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto* plugin = static_cast<Plugin*> (h);
        if (! plugin->retrieved.value)
            return nullptr;

        *size = plugin->retrieved.value->size();
        *type = plugin->map (plugin->retrieved.type);
        *flags = LV2_STATE_IS_POD;
        return plugin->retrieved.value->data();
    }

    void clearEvents()
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (emptyEvents.data());
        in->atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        in->body = { 0, 0 };
        if (eventInput != emptyEvents.data())
        {
            eventInput = emptyEvents.data();
            connectOwn (layout.eventInput());
        }
    }

    void* library = nullptr;
    std::map<std::string, LV2_URID> urids;
    std::vector<std::string> stored;
    Retrieved retrieved;
    int32_t maxBlock = (int32_t) blockSize;
    LV2_Options_Option options[2] {};
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Plugin*> (h)->map (uri); } };
    LV2_Feature mapEntry { LV2_URID__map, &mapFeature };
    LV2_Feature optionsEntry { LV2_OPTIONS__options, options };
    LV2_Feature boundedEntry { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[4] { &mapEntry, &optionsEntry, &boundedEntry, nullptr };
    const LV2_State_Interface* state = nullptr;

    std::array<std::vector<float>, 4> audio { std::vector<float> (blockSize), std::vector<float> (blockSize),
                                              std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::vector<uint8_t> emptyEvents = std::vector<uint8_t> (sizeof (LV2_Atom_Sequence));
    std::vector<uint8_t> hostEvents;
    void* eventInput = emptyEvents.data();
    alignas (8) std::array<uint8_t, 8192> eventOutput {};
    std::array<float, 3> status { 0.0f, 0.0f, 1.0f }; // latency, free wheeling, enabled
    uint64_t played = 0;
};

// An atom sequence written byte by byte, sizes and all, as a careless host may write it.
class Sequence
{
public:
    explicit Sequence (Plugin& p) : plugin (p) { put32 (0), put32 (p.map (LV2_ATOM__Sequence)), put32 (0), put32 (0); }

    // An event's header: its time and its body's atom header.
    Sequence& event (uint32_t bodySize, LV2_URID type)
    {
        put64 (0);
        return atom (bodySize, type);
    }

    Sequence& atom (uint32_t size, LV2_URID type) { return put32 (size), put32 (type); }

    // An object's body, then its properties.
    Sequence& objectBody (LV2_URID otype) { return put32 (0), put32 (otype); }
    Sequence& property (LV2_URID key, uint32_t valueSize, LV2_URID valueType)
    {
        put32 (key), put32 (0);
        return atom (valueSize, valueType);
    }

    Sequence& put32 (uint32_t v) { return append (&v, 4); }
    Sequence& put64 (uint64_t v) { return append (&v, 8); }
    Sequence& putFloat (float v) { return append (&v, 4); }
    Sequence& pad()
    {
        while (bytes.size() % 8 != 0)
            bytes.push_back (0);
        return *this;
    }

    // A whole patch:Set of one of the framework's parameter properties.
    Sequence& patchSet (const std::string& id, float value)
    {
        event (56, plugin.map (LV2_ATOM__Object)).objectBody (plugin.map (LV2_PATCH__Set));
        property (plugin.map (LV2_PATCH__property), 4, plugin.map (LV2_ATOM__URID)).put32 (parameterUrid (id)).put32 (0);
        property (plugin.map (LV2_PATCH__value), 4, plugin.map (LV2_ATOM__Float)).putFloat (value).put32 (0);
        return *this;
    }

    LV2_URID parameterUrid (const std::string& id) { return plugin.map ((std::string (plugin.descriptor->URI).substr (0, std::string (plugin.descriptor->URI).find ('#')) + ":" + id).c_str()); }

    // The bytes, with the sequence's size as written, or as a careless host claims it.
    std::vector<uint8_t> finish (std::optional<uint32_t> claimedSize = {})
    {
        const uint32_t size = claimedSize.value_or ((uint32_t) (bytes.size() - sizeof (LV2_Atom)));
        std::memcpy (bytes.data(), &size, 4);
        return bytes;
    }

    std::vector<uint8_t> bytes;

private:
    Sequence& append (const void* data, size_t size)
    {
        const auto* b = static_cast<const uint8_t*> (data);
        bytes.insert (bytes.end(), b, b + size);
        return *this;
    }

    Plugin& plugin;
};
} // namespace lv2_host
