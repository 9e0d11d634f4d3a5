// brummel-vst3-host: a small Windows VST3 host. It loads a plug-in by its bundle folder,
// as Windows hosts do, runs an audio file through it in blocks and writes what comes out
// as a 32-bit float WAV, lined up with the input (the plug-in's latency compensated, as a
// host compensates it).
//   brummel-vst3-host BUNDLE INPUT OUTPUT [--block N] [--set NAME=TEXT]...
//   brummel-vst3-host BUNDLE --parameters
// NAME is a parameter's name as hosts show it; TEXT goes through the plug-in's own
// text-to-value conversion. --parameters lists the parameters as the host sees them, one
// a line: the format's ID, the name, and "host bypass" for the one the host's bypass
// button drives.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace
{
// A bundle keeps its Windows library in Contents/x86_64-win/, under the bundle's name.
juce::File libraryInBundle (const juce::File& bundle)
{
    if (! bundle.isDirectory())
        throw std::runtime_error (bundle.getFullPathName().toStdString() + " is not a bundle folder");

    const auto library = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
    if (! library.existsAsFile())
        throw std::runtime_error ("the bundle has no " + library.getFullPathName().toStdString());
    return library;
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double rate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, libraryInBundle (bundle).getFullPathName());
    if (types.size() != 1)
        throw std::runtime_error ("expected one plug-in in the bundle, found " + std::to_string (types.size()));

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    if (instance == nullptr)
        throw std::runtime_error ("could not load the plug-in: " + error.toStdString());
    return instance;
}

void set (juce::AudioPluginInstance& instance, const juce::String& setting)
{
    const auto name = setting.upToLastOccurrenceOf ("=", false, false).trim();
    const auto text = setting.fromLastOccurrenceOf ("=", false, false).trim();

    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
        {
            p->setValueNotifyingHost (p->getValueForText (text));
            std::cout << name << ": " << p->getCurrentValueAsText() << "\n";
            return;
        }

    throw std::runtime_error ("no parameter named " + name.toStdString());
}

std::unique_ptr<juce::AudioFormatWriter> openWriter (const juce::File& file, double rate, int channels)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error ("cannot write a WAV file at this rate");
    stream.release(); // the writer owns it now
    return writer;
}

int listParameters (const juce::File& bundle)
{
    auto instance = load (bundle, 48000.0, 512);
    for (auto* p : instance->getParameters())
    {
        const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (p);
        std::cout << (withId != nullptr ? withId->getParameterID() : juce::String ("?")) << "\t" << p->getName (128)
                  << (p == instance->getBypassParameter() ? "\thost bypass" : "") << "\n";
    }
    return 0;
}

int run (const juce::StringArray& args)
{
    int blockSize = 512;
    juce::StringArray settings, positional;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--block" && i + 1 < args.size())
            blockSize = args[++i].getIntValue();
        else if (args[i] == "--set" && i + 1 < args.size())
            settings.add (args[++i]);
        else
            positional.add (args[i]);
    }
    if (positional.size() == 2 && positional[1] == "--parameters")
        return listParameters (juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]));
    if (positional.size() != 3 || blockSize < 1)
        throw std::invalid_argument ("usage: brummel-vst3-host BUNDLE INPUT OUTPUT [--block N] [--set NAME=TEXT]...\n"
                                     "       brummel-vst3-host BUNDLE --parameters");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (cwd.getChildFile (positional[1])));
    if (reader == nullptr)
        throw std::runtime_error ("cannot read " + positional[1].toStdString());

    const double rate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;

    auto instance = load (cwd.getChildFile (positional[0]), rate, blockSize);
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (! instance->setBusesLayout ({ { layout }, { layout } }))
        throw std::runtime_error ("the plug-in refuses " + std::to_string (channels) + " channels");
    for (const auto& s : settings)
        set (*instance, s);

    // The plug-in announces its latency once it knows the rate; a host then activates it
    // again and reads it.
    instance->prepareToPlay (rate, blockSize);
    instance->releaseResources();
    instance->prepareToPlay (rate, blockSize);
    const int latency = instance->getLatencySamples();
    std::cout << "latency (samples): " << latency << "\n";

    auto writer = openWriter (cwd.getChildFile (positional[2]), rate, channels);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto total = length + latency;

    for (juce::int64 position = 0; position < total;)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - position);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        const int fromInput = (int) juce::jlimit<juce::int64> (0, n, length - position);
        if (fromInput > 0)
            reader->read (&buffer, 0, fromInput, position, true, true);

        instance->processBlock (buffer, midi);

        // Output sample k of the file is the plug-in's sample k + latency.
        const int skip = (int) juce::jlimit<juce::int64> (0, n, latency - position);
        if (n > skip && ! writer->writeFromAudioSampleBuffer (buffer, skip, n - skip))
            throw std::runtime_error ("writing " + positional[2].toStdString() + " failed");
        position += n;
    }

    instance->releaseResources();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The hosting side needs a message manager of its own, as any host has.
    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        return run (juce::StringArray (argv + 1, argc - 1));
    }
    catch (const std::invalid_argument& e)
    {
        std::cerr << e.what() << "\n";
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "brummel-vst3-host: " << e.what() << "\n";
        return 1;
    }
}
