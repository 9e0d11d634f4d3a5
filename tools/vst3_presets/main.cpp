// brummel-vst3-presets: writes the factory presets as VST3 preset files, one
// "<preset name>.vstpreset" per preset, into a folder.
//   brummel-vst3-presets FOLDER
//
// A preset file is the plug-in's component state with the format's frame around it: the
// header ("VST3", version 1, the component's class ID in 32 hex digits, where the chunk
// list starts), the chunks, and the list of chunks (id, offset, size; little-endian).

#include "plugin/factory_presets.h"
#include "plugin/processor.h"
#include "plugin/state.h"

#include <iostream>

namespace
{
// The class ID of the framework's VST3 component: two words of its own, then the
// manufacturer's and the plug-in's codes, each word big-endian.
juce::String componentClassId()
{
    juce::String id;
    for (const juce::uint32 word : { 0xABCDEF01u, 0x9182FAEBu, (juce::uint32) JucePlugin_ManufacturerCode, (juce::uint32) JucePlugin_PluginCode })
        id << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();
    return id;
}

// What a host shows about a preset without loading it.
juce::String metaInfo (const FactoryPreset& preset)
{
    juce::XmlElement info ("MetaInfo");
    const auto add = [&info] (const char* id, const juce::String& value) {
        auto* attr = info.createNewChildElement ("Attr");
        attr->setAttribute ("id", id);
        attr->setAttribute ("value", value);
        attr->setAttribute ("type", "string");
        attr->setAttribute ("flags", "writeProtected");
    };
    add ("MediaType", "VstPreset");
    add ("PlugInName", JucePlugin_Name);
    add ("PlugInCategory", JucePlugin_Vst3Category);
    add ("Name", preset.name);
    return info.toString();
}

juce::MemoryBlock presetFile (const FactoryPreset& preset)
{
    VelariAudioProcessor processor;
    applyFactoryPreset (preset, processor.valueTreeState);

    // Like the editor's menu, a host's preset leaves "Bypass" as it is.
    juce::MemoryBlock component;
    plugin_state::writeWithout (processor.valueTreeState, parameter_ids::bypass, component);
    const auto info = metaInfo (preset);

    struct Chunk
    {
        const char* id;
        juce::int64 offset, size;
    };

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    const auto classId = componentClassId();
    out.write (classId.toRawUTF8(), 32);
    const auto listOffsetAt = out.getPosition();
    out.writeInt64 (0);

    const Chunk chunks[] = { { "Comp", out.getPosition(), (juce::int64) component.getSize() },
                             { "Info", out.getPosition() + (juce::int64) component.getSize(), (juce::int64) info.getNumBytesAsUTF8() } };
    out.write (component.getData(), component.getSize());
    out.write (info.toRawUTF8(), info.getNumBytesAsUTF8());

    const auto listOffset = out.getPosition();
    out.write ("List", 4);
    out.writeInt ((int) std::size (chunks));
    for (const auto& chunk : chunks)
    {
        out.write (chunk.id, 4);
        out.writeInt64 (chunk.offset);
        out.writeInt64 (chunk.size);
    }

    juce::MemoryBlock file = out.getMemoryBlock();
    const auto offset = juce::ByteOrder::swapIfBigEndian ((juce::uint64) listOffset);
    file.copyFrom (&offset, (int) listOffsetAt, sizeof (offset));
    return file;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 2)
    {
        std::cerr << "usage: brummel-vst3-presets FOLDER\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "brummel-vst3-presets: cannot make " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& preset : factoryPresets)
    {
        const auto file = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
        const auto data = presetFile (preset);
        if (! file.replaceWithData (data.getData(), data.getSize()))
        {
            std::cerr << "brummel-vst3-presets: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
