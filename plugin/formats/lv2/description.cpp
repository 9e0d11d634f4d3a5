/*
 * Turns the processor's parameters and the factory presets into the bundle's Turtle text and
 * writes it beside the library. writeBundle joins the manifest from the entries for the plug-ins
 * and the UI and from describePresets, and fills dsp.ttl from describePlugin. A preset's values
 * find their ports through the symbol that symbolFor makes of a parameter ID, so both sides must
 * go through it. The order of the processor's parameters sets the port indexes.
 */
#include "plugin/formats/lv2/description.h"

#include "plugin/factory_presets.h"

#include <map>
#include <string>
#include <utility>

namespace lv2_description
{
namespace
{
juce::String number (double v)
{
    auto s = juce::String (v, 6);
    while (s.endsWithChar ('0') && ! s.endsWith (".0"))
        s = s.dropLastCharacters (1);
    return s;
}

// Lower-cases the ID and puts an underscore for each character that is no letter or digit, so
// "Dry/Wet" gives dry_wet. IDs must stay distinct after this, from one another and from the fixed
// symbols such as "enabled", because LV2 tells a plug-in's ports apart by symbol.
juce::String symbolFor (const juce::String& id)
{
    juce::String s;
    for (auto c : id.toLowerCase())
        s << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("_"));
    return s;
}

// Keeps the processor's order, which the port indexes follow, and passes over parameters without a
// range, as a port needs its minimum and maximum. The pointers still belong to the processor.
std::vector<juce::RangedAudioParameter*> parametersOf (juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            result.push_back (ranged);
    return result;
}

// JUCE gives the default on its 0 to 1 scale, while a port carries the plain value: 0.5 on a
// linear range from -24 to 24 gives 0.
float defaultOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getDefaultValue());
}

// Shared by the three files. Turtle allows a prefix that goes unused but not one that is
// undeclared, so a new prefix in the text below has to be added here.
const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
                             "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                             "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// The port list is one chain of blocks. Each audio port ends by opening the next block, and each
// parameter begins by closing the one before it, so pieces can't be moved or dropped without
// mending the brackets around them.
juce::String describePlugin (juce::AudioProcessor& processor, const Plugin& plugin, const juce::String& uiUri)
{
    // The maintainer and the release belong to a project: each plug-in is one.
    juce::String t;
    // The version code is read as one byte each for major, minor and micro: 0x010203 gives minor
    // version 2 and micro version 3.
    t << "<" << plugin.uri << ">\n"
      << "\ta lv2:Plugin , lv2:SpatialPlugin , doap:Project ;\n"
      << "\tdoap:name \"" << plugin.name << "\" ;\n"
      << "\tdoap:description \"" << JucePlugin_Desc << "\" ;\n"
      // The major version is part of the URI; hosts compare minor and micro.
      << "\tlv2:minorVersion " << ((JucePlugin_VersionCode >> 8) & 0xff) << " ;\n"
      << "\tlv2:microVersion " << (JucePlugin_VersionCode & 0xff) << " ;\n"
      << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name \"" << JucePlugin_Manufacturer << "\" ;\n"
      << "\t\tfoaf:homepage <" << JucePlugin_ManufacturerWebsite << "> ;\n"
      << "\t\tfoaf:mbox <mailto:" << JucePlugin_ManufacturerEmail << "> ;\n\t] ;\n"
      << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision \"" << JucePlugin_VersionString << "\" ;\n\t] ;\n"
      << "\tui:ui <" << uiUri << "> ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\tlv2:requiredFeature urid:map , opts:options , bufs:boundedBlockLength ;\n"
      << "\topts:supportedOption bufs:maxBlockLength ;\n"
      << "\tlv2:port [\n";

    // Runs on through the whole port list and has to agree with Layout in bundle.h. The stereo
    // plug-in has audio at 0 to 3, the framework's five other ports at 4 to 8 and its parameters
    // from 9; the mono one has audio at 0 and 1 and its parameters from 7.
    int index = 0;
    const auto sides = { std::pair<bool, int> { true, plugin.audioInputs }, std::pair<bool, int> { false, plugin.audioOutputs } };

    for (auto [isInput, count] : sides)
    {
        for (int c = 0; c < count; ++c, ++index)
        {
            t << "\t\ta lv2:" << (isInput ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
              << "\t\tlv2:index " << index << " ;\n"
              << "\t\tlv2:symbol \"" << (isInput ? "audio_in_" : "audio_out_") << (c + 1) << "\" ;\n"
              << "\t\tlv2:name \"" << (isInput ? "Audio In " : "Audio Out ") << (c + 1) << "\" ;\n";
            // Only a side with two channels has a left and a right; a mono port gets no
            // designation.
            if (count == 2)
                t << "\t\tlv2:designation pg:" << (c == 0 ? "left" : "right") << " ;\n";
            t << "\t] , [\n";
        }
    }

    // The framework's own ports. Its patch messages name no property a host knows
    // of; the parameters are the control ports below.
    t << "\t\ta lv2:InputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n"
      << "\t\tatom:supports time:Position ;\n\t\trsz:minimumSize 8696 ;\n\t\tlv2:designation lv2:control ;\n";
    t << "\t\tlv2:index " << index++ << " ;\n\t\tlv2:symbol \"in\" ;\n\t\tlv2:name \"In\" ;\n\t] , [\n"
      << "\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n\t\trsz:minimumSize 8696 ;\n";
    t << "\t\tlv2:index " << index++ << " ;\n\t\tlv2:symbol \"out\" ;\n\t\tlv2:name \"Out\" ;\n\t] , [\n"
      << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:latency ;\n";
    t << "\t\tlv2:index " << index++ << " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n"
      << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
      << "\t\tunits:unit units:frame ;\n\t] , [\n"
      << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:freeWheeling ;\n";
    t << "\t\tlv2:index " << index++ << " ;\n\t\tlv2:symbol \"freeWheeling\" ;\n\t\tlv2:name \"Free Wheeling\" ;\n"
      << "\t\tlv2:default 0.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
      << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n\t] , [\n"
      << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:enabled ;\n";
    t << "\t\tlv2:index " << index++ << " ;\n\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n"
      << "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
      << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";

    // The last block is left open here and closed after the loop, so the text is well formed even
    // if there are no parameters.
    for (auto* p : parametersOf (processor))
    {
        const auto& range = p->getNormalisableRange();
        t << "\t] , [\n"
          << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
          << "\t\tlv2:index " << index++ << " ;\n"
          << "\t\tlv2:symbol \"" << symbolFor (p->getParameterID()) << "\" ;\n"
          << "\t\tlv2:name \"" << p->getName (1024) << "\" ;\n"
          << "\t\tlv2:default " << number (defaultOf (*p)) << " ;\n"
          << "\t\tlv2:minimum " << number (range.start) << " ;\n"
          << "\t\tlv2:maximum " << number (range.end) << " ;\n";
        if (p->isBoolean())
            t << "\t\tlv2:portProperty lv2:toggled ;\n";
        // Only the exact label "dB" becomes a unit; a parameter with another label is described
        // without one.
        if (p->getLabel() == "dB")
            t << "\t\tunits:unit units:db ;\n";
    }

    t << "\t] .\n\n";
    return t;
}

// One UI serves every plug-in of the bundle: describePlugin names this same URI in each of them.
juce::String describeUi (const juce::String& uiUri)
{
    // The framework's editor wrapper: it is driven by the idle call, reaches the plug-in
    // through instance access, and tells the host its size (which the user chooses in
    // the editor, never by dragging the frame) and takes the host's scale factor.
    juce::String t;
    // Instance access has no prefix in the list above, so its URI is written out.
    t << "<" << uiUri << ">\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "\tlv2:optionalFeature ui:resize , ui:noUserResize , opts:options ;\n"
      << "\tlv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
      << "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
    return t;
}

// A factory preset as the port values it sets: its own, the defaults for the rest, but
// no value for "Bypass", which a host then leaves as it is, as the editor's menu does.
std::vector<std::pair<juce::String, float>> portValuesOf (juce::AudioProcessor& processor, const FactoryPreset& preset)
{
    // Keyed by parameter ID, not by symbol, because applyFactoryPreset reports its values by ID.
    std::map<std::string, float> values;
    for (auto* p : parametersOf (processor))
        values[p->getParameterID().toStdString()] = defaultOf (*p);

    // Has to follow the defaults, which would otherwise overwrite the preset's own values.
    applyFactoryPreset (preset, [&values] (const char* id, float value) { values[id] = value; });

    std::vector<std::pair<juce::String, float>> result;
    // Walks the parameters again instead of the map, which gives the order of the ports and leaves
    // out an ID that belongs to no parameter.
    for (auto* p : parametersOf (processor))
        if (p->getParameterID() != parameter_ids::bypass)
            result.emplace_back (symbolFor (p->getParameterID()), values[p->getParameterID().toStdString()]);
    return result;
}

// Called once for each plug-in, as a preset's URI and its lv2:appliesTo both name a single
// plug-in.
juce::String describePresets (juce::AudioProcessor& processor, const juce::String& pluginUri)
{
    juce::String t;

    for (const auto& preset : factoryPresets)
    {
        t << "<" << presetUri (pluginUri, preset.id) << ">\n"
          << "\ta pset:Preset ;\n"
          << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
          << "\trdfs:label \"" << preset.name << "\" ;\n"
          << "\tlv2:port [\n";

        bool first = true;
        for (const auto& [symbol, value] : portValuesOf (processor, preset))
        {
            // The separator goes before each value but the first, so that no empty port block is
            // left at the end.
            t << (first ? "" : "\t] , [\n") << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
              << "\t\tpset:value " << number (value) << " ;\n";
            first = false;
        }

        t << "\t] .\n\n";
    }

    return t;
}
} // namespace

// Preset 3 gets the plug-in's URI followed by ":preset3". Sessions may hold this URI, so a
// preset's ID must not change or pass to another preset.
juce::String presetUri (const juce::String& pluginUri, int presetId)
{
    return pluginUri + ":preset" + juce::String (presetId);
}

// Puts the three texts together before it writes the first, and gives false if a write fails.
bool writeBundle (juce::AudioProcessor& processor, const juce::File& library, const std::vector<Plugin>& plugins,
                  const juce::String& uiUri)
{
    // The name stands in the manifest as a relative URI, where a space is not allowed: "My
    // Plug.so" is written as My%20Plug.so.
    const auto binary = juce::URL::addEscapeChars (library.getFileName(), false);

    juce::String manifest = prefixes, dsp = prefixes;

    // A host scans manifests first and follows rdfs:seeAlso when it wants the rest, so the binary
    // has to be named here.
    for (const auto& plugin : plugins)
        manifest << "<" << plugin.uri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n";

    manifest << "<" << uiUri << ">\n\ta ui:X11UI ;\n\tlv2:binary <" << binary << "> ;\n\trdfs:seeAlso <ui.ttl> .\n\n";

    // The presets whole in the manifest: a host that applies one without loading its
    // resource first (jalv's "preset" command) still finds the values.
    for (const auto& plugin : plugins)
    {
        manifest << describePresets (processor, plugin.uri);
        dsp << describePlugin (processor, plugin, uiUri);
    }

    const auto ui = prefixes + describeUi (uiUri);

    // The flags and the line ending give UTF-8 without a byte order mark and plain line feeds,
    // whatever platform the build runs on.
    const auto write = [&library] (const char* name, const juce::String& text) {
        return library.getSiblingFile (name).replaceWithText (text, false, false, "\n");
    };

    // Earlier builds wrote the presets to a file of their own, which must not ship.
    library.getSiblingFile ("presets.ttl").deleteFile();

    // Stops at the first write that fails: the files before it are already replaced, and those
    // after it are left as they were.
    return write ("manifest.ttl", manifest) && write ("dsp.ttl", dsp) && write ("ui.ttl", ui);
}
} // namespace lv2_description
