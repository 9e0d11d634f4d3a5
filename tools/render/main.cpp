// brummel-render: runs The Brummel offline over an audio file (or a built-in demo) and
// writes the result as a 32-bit float WAV at the input's rate and channel count.

#include "audio_file_checks.h"
#include "demo_signal.h"
#include "engine/depth_engine.h"
#include "engine/gain_stage.h"
#include "engine/metering.h"
#include "plugin/factory_presets.h"
#include "plugin/processor.h"
#include "unicode_command_line.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <random>
#include <iostream>
#include <unistd.h>

namespace
{
// Turns a command line into one offline render. The arguments become an Options, whose values are
// applied to a processor before any file is opened. Input then supplies samples from a file or the
// demo, render pushes them through the processor block by block, and a WAV writer fills a
// temporary file that replaces the output at the end. Failures travel as exceptions to main, which
// returns 2 for a UsageError and 1 for other standard exceptions. True peaks are measured on the
// way, before and after processing, and printed last.
const char* usage = "usage: brummel-render [--preset NAME] [--set ID=VALUE]... [--sweep ID=FROM:TO]... [--block N]\n"
                    "                      [--vary-blocks] [INPUT] OUTPUT\n"
                    "  --preset NAME   start from a factory preset\n"
                    "  --set ID=VALUE  set a parameter, named as hosts show it, in its own units\n"
                    "  --sweep ID=FROM:TO  move a parameter in a straight line from FROM to TO over the\n"
                    "                  whole file, once per block, as a host's automation would\n"
                    "  --block N       block size, 1 to 65536 (512)\n"
                    "  --vary-blocks   make each block a random size from 1 to the --block size (the same\n"
                    "                  sizes every run), as a host may cut the stream\n"
                    "  --list-presets  print the factory presets' names, one a line, and exit\n"
#if JUCE_WINDOWS
                    "  --help, /?      print this and exit\n"
#else
                    "  --help          print this and exit\n"
#endif
                    "  --version       print the version and exit\n"
                    "Without INPUT, a built-in demo is rendered.\n"
                    "Exit status: 0 on success; 1 when the input cannot be read or the output written;\n"
                    "2 on a wrong command line: an unknown option, preset or parameter, a value that is\n"
#if JUCE_WINDOWS
                    // No manual page on Windows: the installed readme says the rest.
                    "not a number or outside its range. See README.txt beside brummel-render.exe.\n";
#else
                    "not a number or outside its range. See brummel-render(1).\n";
#endif

// One --sweep as typed: both ends stay text here, because checking them needs the parameter's
// range, which applySetting looks up.
struct Sweep
{
    juce::String id;
    juce::String from, to;
};

// What the line asks for besides a render; each prints and exits.
enum class Request
{
    render,
    listPresets,
    help,
    version
};

// The parsed line. Only its form and the block size have been checked at this point; preset and
// parameter names and values are checked in applyValues. An empty input selects the demo.
struct Options
{
    Request request = Request::render;
    juce::String preset;
    std::vector<std::pair<juce::String, juce::String>> settings;
    std::vector<Sweep> sweeps;
    int blockSize = 512;
    bool varyBlocks = false;
    juce::String input;
    juce::String output;
};

// A type of its own so that main can tell a wrong command line from a failed render: it prints the
// usage text as well and returns 2 instead of 1.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

bool isHelpRequest (const juce::String& arg)
{
#if JUCE_WINDOWS
    // Windows' own form too.
    if (arg == "/?")
        return true;
#endif
    return arg == "--help" || arg == "-h";
}

// Walks the arguments once, left to right. Settings and sweeps collect in the order given, while a
// repeated --preset or --block replaces the earlier one. Throws UsageError at the first argument
// that does not fit.
Options parseOptions (const std::vector<juce::String>& args)
{
    Options o;
    std::vector<juce::String> positional;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const juce::String& arg = args[i];
        // Takes the next argument as the current option's value and moves i onto it, so the loop
        // does not read it again as an option. The value may therefore start with a dash.
        auto value = [&] {
            if (i + 1 >= args.size())
                throw UsageError ((arg + " needs a value").toStdString());
            return args[++i];
        };

        if (arg == "--preset")
            o.preset = value();
        else if (arg == "--set")
        {
            const auto s = value();
            if (! s.containsChar ('='))
                throw UsageError ("--set takes ID=VALUE, got \"" + s.toStdString() + "\"");
            // Splits at the last equals sign, so a name may contain one but a value may not:
            // "A=B=3" sets "A=B" to 3.
            o.settings.emplace_back (s.upToLastOccurrenceOf ("=", false, false).trim(),
                                     s.fromLastOccurrenceOf ("=", false, false).trim());
        }
        else if (arg == "--sweep")
        {
            const auto s = value();
            // The part after the last equals sign holds both ends, parted at its first colon:
            // "X=-6:3" gives the name X, from -6 and to 3.
            const auto range = s.fromLastOccurrenceOf ("=", false, false);
            if (! s.containsChar ('=') || ! range.containsChar (':'))
                throw UsageError ("--sweep takes ID=FROM:TO, got \"" + s.toStdString() + "\"");
            o.sweeps.push_back ({ s.upToLastOccurrenceOf ("=", false, false).trim(),
                                  range.upToFirstOccurrenceOf (":", false, false).trim(),
                                  range.fromFirstOccurrenceOf (":", false, false).trim() });
        }
        else if (arg == "--block")
        {
            const auto s = value();
            o.blockSize = s.getIntValue();
            // getIntValue reads leading digits and ignores the rest, so "512abc" would pass as 512
            // without the digits-only test. That test also lets an empty value through, but it
            // reads as 0 and fails the lower limit.
            if (! s.containsOnly ("0123456789") || o.blockSize < 1 || o.blockSize > 65536)
                throw UsageError ("--block takes a block size from 1 to 65536, got \"" + s.toStdString() + "\"");
        }
        else if (arg == "--vary-blocks")
            o.varyBlocks = true;
        // Acted on once the whole line has been read, so that nothing on it goes unchecked.
        else if (arg == "--list-presets")
            o.request = Request::listPresets;
        else if (isHelpRequest (arg))
            o.request = Request::help;
        else if (arg == "--version")
            o.request = Request::version;
        else if (arg.startsWith ("-") && arg.length() > 1)
            throw UsageError ("unknown option \"" + arg.toStdString() + "\"");
        else
            positional.push_back (arg);
    }

    // The requests that only print need no files, so the count of file names is not checked for
    // them. If several were given, the last one stands.
    if (o.request != Request::render)
        return o;

    if (positional.empty() || positional.size() > 2)
        throw UsageError ("give an OUTPUT file, optionally preceded by an INPUT file");

    // The output is the last name whether there are one or two, so a single name means the demo is
    // rendered into it.
    o.output = positional.back();
    if (positional.size() == 2)
        o.input = positional.front();
    return o;
}

void applyPreset (VelariAudioProcessor& p, const juce::String& name)
{
    const auto* preset = findFactoryPreset (name);
    if (preset == nullptr)
        throw UsageError ("unknown preset \"" + name.toStdString() + "\" (known: " + factoryPresetNames().toStdString() + ")");

    applyFactoryPreset (*preset, p.valueTreeState);
}

// Sets one parameter from text in its own units, for --set and for both ends of a sweep. An
// unknown name, unreadable text or a value outside the range throws UsageError before the
// parameter is changed.
void applySetting (VelariAudioProcessor& p, const juce::String& id, const juce::String& text)
{
    auto* param = p.valueTreeState.getParameter (id);
    if (param == nullptr)
    {
        // The message lists each parameter's name, so that the user can correct the line without
        // looking elsewhere.
        juce::String known;
        for (auto* candidate : p.getParameters())
            known << (known.isEmpty() ? "" : ", ") << "\"" << candidate->getName (100) << "\"";
        throw UsageError ("unknown parameter \"" + id.toStdString() + "\" (known: " + known.toStdString() + ")");
    }

    const auto& range = param->getNormalisableRange();
    const bool isSwitch = param->isBoolean();
    float v = 0.0f;

    // A switch also takes words, which the parameter's own text conversion reads. Text made only
    // of digits, signs and points goes to the number branch, where 0 and 1 are the accepted
    // values. Empty text goes there too and is refused.
    if (isSwitch && ! text.containsOnly ("0123456789.-+"))
        v = param->getValueForText (text) >= 0.5f ? 1.0f : 0.0f;
    else
    {
        const auto t = text.trim();
        // The character test keeps out words such as "nan" and "inf", and the finite test catches
        // numbers too large for a double, such as 1e999.
        if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE") || ! std::isfinite (t.getDoubleValue()))
            throw UsageError ("\"" + id.toStdString() + "\" takes a number, got \"" + text.toStdString() + "\"");
        v = (float) t.getDoubleValue();
    }

    // Out-of-range values are refused here because the conversion below would otherwise pull them
    // to the nearest limit without a word. A switch must be exactly 0 or 1, so 0.5 is refused
    // although it lies between them.
    if (v < range.start || v > range.end || (isSwitch && v != 0.0f && v != 1.0f))
        throw UsageError ("\"" + id.toStdString() + "\" = " + text.toStdString() + " is outside its range "
                          + juce::String (range.start).toStdString() + " to " + juce::String (range.end).toStdString());

    param->setValueNotifyingHost (param->convertTo0to1 (v));
}

// The highest true peak of a stream, met in blocks of any size.
class PeakTracker
{
public:
    // One history and one running peak per channel; peaks are linear and start at 0, which
    // describe shows as -inf.
    explicit PeakTracker (int channels) : history ((size_t) channels), peaks ((size_t) channels, 0.0f) {}

    // Takes the first numSamples samples of each channel. The buffer needs at least as many
    // channels as the tracker was made with.
    void add (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (size_t c = 0; c < history.size(); ++c)
        {
            auto& h = history[c];
            // Fills the history with zeros on the first call; later calls find it at this length
            // already and change nothing.
            h.resize (TruePeakMeter::historyLength, 0.0f);
            const auto* d = buffer.getReadPointer ((int) c);
            h.insert (h.end(), d, d + numSamples);
            // The block is measured with the samples before it in front, so a peak between two
            // blocks is found as if the stream had never been cut.
            peaks[c] = std::max (peaks[c], TruePeakMeter::peakOf (h.data(), numSamples));
            // Keeps just the newest historyLength samples. This holds for blocks shorter than the
            // history too: after a block of one sample, only the oldest one is dropped.
            h.erase (h.begin(), h.end() - TruePeakMeter::historyLength);
        }
    }

    // Examines the last twelve samples too.
    void finish()
    {
        juce::AudioBuffer<float> silence ((int) history.size(), TruePeakMeter::historyLength);
        silence.clear();
        // As many zeros as the history is long push the last real samples through the measurement.
        // Call it once, after the last add, since the zeros become part of the stream.
        add (silence, TruePeakMeter::historyLength);
    }

    // Levels in dBTP.
    juce::String describe() const
    {
        juce::String s;
        // One figure per channel, parted by spaces: linear peaks of 0.5 and 0 read "-6.02 -inf".
        // Zero is handled apart because its logarithm is not finite.
        for (auto p : peaks)
            s << (s.isEmpty() ? "" : " ") << (p > 0.0f ? juce::String (20.0 * std::log10 (p), 2) : juce::String ("-inf"));
        return s;
    }

private:
    std::vector<std::vector<float>> history;
    std::vector<float> peaks;
};

// Where the samples come from: the INPUT file, or without one the built-in demo.
class Input
{
public:
    // Opens and checks the source, then publishes its rate, length and channel count. Throws
    // std::runtime_error if it cannot be used; the output file is needed only for comparing it
    // with the input.
    Input (const Options& options, const juce::File& outputFile)
    {
        if (options.input.isEmpty())
        {
            // The demo uses the default rate and channel count of the members below, which is why
            // they are initialised there.
            demo = makeDemoSignal (sampleRate, 8.0);
            length = demo.getNumSamples();
            return;
        }

        const juce::File inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.input);
        audio_file_checks::checkInputFile (inputFile);
        if (audio_file_checks::sameFile (inputFile, outputFile))
            throw std::runtime_error ("OUTPUT is the INPUT file; refusing to overwrite the input");

        formats.registerBasicFormats();
        reader.reset (formats.createReaderFor (inputFile));
        if (reader == nullptr)
            throw std::runtime_error ("cannot read " + inputFile.getFullPathName().toStdString()
                                      + ": not a readable audio file of a supported format (WAV, AIFF, FLAC, Ogg Vorbis)");
        audio_file_checks::checkDeclaredLength (inputFile, *reader);

        sampleRate = reader->sampleRate;
        length = reader->lengthInSamples;
        channels = (int) reader->numChannels;
        if (channels != 1 && channels != 2)
            throw std::runtime_error ("the input has " + std::to_string (channels) + " channels; only mono and stereo files are supported");
        // Written as a negated in-range test so that a rate that is not a number is refused as
        // well.
        if (! (sampleRate >= DepthEngine::lowestRate && sampleRate <= DepthEngine::highestRate))
            throw std::runtime_error ("the input's sample rate, " + juce::String (sampleRate).toStdString()
                                      + " Hz, is outside the 8 kHz to 384 kHz the plug-in processes");
    }

    // The first numSamples channels' samples from position on, into the start of buffer.
    void read (juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position) const
    {
        if (reader != nullptr)
            reader->read (&buffer, 0, numSamples, position, true, true);
        else
            for (int c = 0; c < channels; ++c)
                buffer.copyFrom (c, 0, demo, c, (int) position, numSamples);
    }

    double sampleRate = 48000.0;
    juce::int64 length = 0;
    int channels = 2;

private:
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> demo;
};

// A parameter moved in a straight line over the whole file.
struct Automation
{
    // Not owned: the parameter belongs to the processor, which must outlive the list.
    juce::RangedAudioParameter* parameter;
    float from, to;
};

// The preset, the --set values and the sweeps' starting values, in that order. Both ends
// of a sweep are checked before anything is written. Done before any file is touched, so
// that a wrong value is reported as the command line's fault whatever the files are.
std::vector<Automation> applyValues (VelariAudioProcessor& processor, const Options& options)
{
    if (options.preset.isNotEmpty())
        applyPreset (processor, options.preset);
    for (const auto& [id, value] : options.settings)
        applySetting (processor, id, value);

    std::vector<Automation> sweeps;
    for (const auto& sweep : options.sweeps)
    {
        // The far end goes first, so the parameter is left at its starting value. Each end is read
        // back from the parameter, not from the text, so the line runs between values it really
        // takes.
        applySetting (processor, sweep.id, sweep.to);
        auto* param = processor.valueTreeState.getParameter (sweep.id);
        const float to = param->convertFrom0to1 (param->getValue());
        applySetting (processor, sweep.id, sweep.from);
        sweeps.push_back ({ param, param->convertFrom0to1 (param->getValue()), to });
    }
    return sweeps;
}

// Gives input and output the same layout, mono or stereo. Run calls it before prepareToPlay, so
// the processor is prepared for the channels it will get.
void setLayout (VelariAudioProcessor& processor, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
}

// A 32-bit float WAV writer into partial, the file beside the output that is moved over
// it only when the render is complete.
std::unique_ptr<juce::AudioFormatWriter> openWriter (const juce::TemporaryFile& partial, const juce::File& outputFile,
                                                     double sampleRate, int channels)
{
    auto stream = partial.getFile().createOutputStream();
    if (stream == nullptr || stream->failedToOpen())
        throw std::runtime_error ("cannot write " + outputFile.getFullPathName().toStdString());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 32, {}, 0));
    // If no writer was made, the stream still belongs to this function and is closed as the
    // exception leaves it.
    if (writer == nullptr)
        throw std::runtime_error ("cannot write a WAV file at " + juce::String (sampleRate).toStdString() + " Hz");
    stream.release(); // the writer owns it now
    return writer;
}

struct Peaks
{
    PeakTracker input, output;
};

// The input where the engine meters it: after Input Gain, which the engine glides to each
// block's value over its ramp, and so does this.
class InputGain
{
public:
    // Keeps a pointer to the processor's live parameter value, so the processor must outlive this
    // object. The ramp is at least one sample long, and scaled is allocated for the largest block.
    InputGain (const VelariAudioProcessor& processor, double sampleRate, int channels, int maxBlock)
        : value (processor.valueTreeState.getRawParameterValue (parameter_ids::inputGain)),
          rampSamples (juce::jmax (1, juce::roundToInt (DepthEngine::rampSeconds * sampleRate))),
          scaled (channels, maxBlock)
    {
        // Starts at the current gain, so the first block has no glide unless the value changes
        // before it.
        gain.reset (linearGainFor (value->load()));
    }

    // Returns a scaled copy and leaves the block untouched, because the processor applies its own
    // Input Gain to it afterwards. The result is valid until the next call.
    const juce::AudioBuffer<float>& apply (const juce::AudioBuffer<float>& block)
    {
        gain.setTarget (linearGainFor (value->load()), rampSamples);
        scaled.makeCopyOf (block, true);
        applyGainStage (scaled.getArrayOfWritePointers(), scaled.getNumChannels(), scaled.getNumSamples(), gain);
        return scaled;
    }

private:
    const std::atomic<float>* value;
    const int rampSamples;
    LinearRamp gain;
    juce::AudioBuffer<float> scaled;
};

// Runs the whole input through the processor in blocks and writes what comes out. The
// plug-in delays its output by its latency, as a host would compensate: the render runs
// that much past the end on silence and leaves out as much at the start, so the output
// lines up with the input sample for sample.
Peaks render (VelariAudioProcessor& processor, int latency, const Input& input, const std::vector<Automation>& sweeps,
              const Options& options, juce::AudioFormatWriter& writer, const juce::File& outputFile)
{
    const int channels = input.channels;
    const juce::int64 length = input.length;
    const int block = options.blockSize;
    // For 1000 input samples and a latency of 700, 1700 samples are processed; the first 700
    // outputs are dropped and 1000 written.
    const juce::int64 total = length + latency;

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    Peaks peaks { PeakTracker (channels), PeakTracker (channels) };
    InputGain inputGain (processor, input.sampleRate, channels, block);
    // Progress is shown only when stderr is a terminal and the input is longer than five seconds,
    // so logs stay free of it.
    const bool showProgress = isatty (fileno (stderr)) && length > (juce::int64) (input.sampleRate * 5.0);
    int lastPercent = -1;
    // A host cuts the stream as it pleases; --vary-blocks does too, the same way every run.
    std::mt19937 blockSizes (20261213);
    std::uniform_int_distribution<int> anyBlock (1, block);

    for (juce::int64 position = 0; position < total;)
    {
        // The last block is cut to what remains, so position ends exactly at total.
        const int n = (int) std::min<juce::int64> (options.varyBlocks ? anyBlock (blockSizes) : block, total - position);
        // Resizes within the storage already allocated, as n never exceeds block. The clear is
        // needed because the buffer still holds the previous output, and whatever the input does
        // not fill must be silence.
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();

        // With a length of 1000 and blocks of 512, this is 512, then 488, then 0 for the blocks
        // that only flush the latency.
        const int fromInput = (int) juce::jlimit<juce::int64> (0, n, length - position);
        if (fromInput > 0)
            input.read (buffer, fromInput, position);

        for (const auto& sweep : sweeps)
        {
            // Measured at the block's first sample and held at 1 past the input's end. With 1001
            // samples, a block starting at 500 gives 0.5, so a sweep from -6 to 0 asks for -3. The
            // length test avoids a division by zero.
            const double progress = length > 1 ? std::min (1.0, (double) position / (double) (length - 1)) : 0.0;
            sweep.parameter->setValueNotifyingHost (sweep.parameter->convertTo0to1 (
                (float) (sweep.from + progress * (sweep.to - sweep.from))));
        }

        // Comes after the sweeps, whose values it reads, and before processBlock, which overwrites
        // the buffer. The gain runs over the whole block to keep its ramp going, but only real
        // input samples are measured.
        peaks.input.add (inputGain.apply (buffer), fromInput);
        processor.processBlock (buffer, midi);

        // Output sample k of the file is the plug-in's sample k + latency.
        const juce::int64 skip = juce::jlimit<juce::int64> (0, n, latency - position);
        // With a latency of 700 and blocks of 512, the first block is skipped whole, the second
        // skips 188 and keeps 324, and later ones are kept entirely.
        const int keep = n - (int) skip;
        if (keep > 0)
        {
            // A view into the buffer starting at skip, not a copy.
            juce::AudioBuffer<float> kept (buffer.getArrayOfWritePointers(), channels, (int) skip, keep);
            peaks.output.add (kept, keep);
            if (! writer.writeFromAudioSampleBuffer (kept, 0, keep))
                throw std::runtime_error ("writing " + outputFile.getFullPathName().toStdString() + " failed");
        }

        position += n;
        const int percent = (int) (100 * position / total);
        if (showProgress && percent != lastPercent)
        {
            std::fprintf (stderr, "\rrendering %3d%%", percent);
            lastPercent = percent;
        }
    }

    if (showProgress)
        std::fprintf (stderr, "\n");

    peaks.input.finish();
    peaks.output.finish();
    return peaks;
}

// Carries out the request and returns 0; failures leave as exceptions. The input is opened before
// the layout, writer and processor are set up, since they need its rate and channel count.
int run (const Options& options)
{
    switch (options.request)
    {
        case Request::listPresets:
            for (const auto& preset : factoryPresets)
                std::cout << preset.name << "\n";
            return 0;
        case Request::help: std::cout << usage; return 0;
        case Request::version: std::cout << "brummel-render " JucePlugin_VersionString "\n"; return 0;
        case Request::render: break;
    }

    VelariAudioProcessor processor;
    const auto sweeps = applyValues (processor, options);

    const juce::File outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.output);
    audio_file_checks::checkOutputFile (outputFile);
    const Input input (options, outputFile);
    setLayout (processor, input.channels);

    // Written beside the output and moved over it only when complete, so a render that
    // fails part-way leaves any earlier file as it was and no partial one.
    juce::TemporaryFile partial (outputFile);
    // Declared after partial, so on an exception the writer goes first and closes the file before
    // the temporary is deleted.
    auto writer = openWriter (partial, outputFile, input.sampleRate, input.channels);

    processor.setRateAndBufferSizeDetails (input.sampleRate, options.blockSize);
    // Prepared for the largest block; --vary-blocks only makes smaller ones. The latency is read
    // afterwards, once the processor knows its rate.
    processor.prepareToPlay (input.sampleRate, options.blockSize);
    const int latency = processor.getLatencySamples();
    const auto peaks = render (processor, latency, input, sweeps, options, *writer, outputFile);

    // Destroying the writer completes the WAV header and closes the file, which must happen before
    // it is moved.
    writer.reset();
    if (! partial.overwriteTargetFileWithTemporary())
        throw std::runtime_error ("cannot write " + outputFile.getFullPathName().toStdString());

    std::cout << "latency (samples): " << latency << "\n"
              << "input true peak (dBTP): " << peaks.input.describe() << "\n"
              << "output true peak (dBTP): " << peaks.output.describe() << "\n";
    return 0;
}
} // namespace

// The JUCE initialiser and the console setting are made outside the try block, so they are still
// in force while the handlers print. UsageError is caught first because it is also a
// std::exception.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const unicode_command_line::Utf8Console console;

    try
    {
        return run (parseOptions (unicode_command_line::arguments (argc, argv)));
    }
    catch (const UsageError& e)
    {
        std::cerr << "brummel-render: " << e.what() << "\n"
                  << usage;
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "brummel-render: " << e.what() << "\n";
        return 1;
    }
}
