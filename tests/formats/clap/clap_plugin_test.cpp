// The CLAP file through its C interface, by a host of our own (clap_host.h), against the
// processor driven directly as the renderer drives it: the same sound sample for sample,
// the parameters, the state bytes, the latency and the threads each call runs on.

#include "clap_host.h"

#include "../../allocation_counter.h"
#include "plugin/parameters.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace our_clap_host;

namespace
{
constexpr const char* stereoId = "com.Tessary.TheBrummel";
constexpr const char* monoId = "com.Tessary.TheBrummel.Mono";

// The cast binds before the mask, so the 32-bit hash becomes unsigned and then loses its top bit.
// Ids therefore lie between 0 and 0x7fffffff and can't meet CLAP_INVALID_ID, whose bits are all
// set. The parameters test holds the plug-in to this same formula, since hosts store automation
// under these ids.
clap_id idOf (const char* identifier)
{
    return (clap_id) juce::String (identifier).hashCode() & 0x7fffffffu;
}

// A parameter change at a sample of the whole run.
struct Change
{
    // Counted in samples from the start of the run, not of the block: process() subtracts the
    // block's start to get an event's offset, and render() compares it with its running position.
    int64_t time;
    const char* parameter;
    // In the parameter's own units, such as dB, not normalised to 0 to 1: render() converts it
    // through set(), while process() sends it as it stands.
    double value;
};

// One description drives both sides of a comparison: render() and process() build their input from
// these same fields, so their outputs can be compared sample by sample. The defaults give eight
// whole blocks of 512.
struct Stream
{
    double rate = 48000.0;
    int block = 512;
    int channels = 2;
    int64_t length = 4096;
    std::vector<Change> changes; // in time order
};

// A signal with something in every band, different on each channel.
std::vector<std::vector<float>> signal (int channels, int64_t length, double rate)
{
    std::vector<std::vector<float>> in ((size_t) channels, std::vector<float> ((size_t) length));
    // The fixed seed makes each call with the same arguments return the same samples, which the
    // comparisons rest on. It isn't set again for the second channel, so the noise there differs
    // too.
    uint32_t noise = 12345;
    for (int c = 0; c < channels; ++c)
        for (int64_t i = 0; i < length; ++i)
        {
            // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on
            // every platform.
            noise = noise * 1664525u + 1013904223u;
            const double t = (double) i / rate;
            // The shift leaves 24 bits, 0 to 16777215; divided by 8388608 and less 1 that is -1 up
            // to just under 1. With the sine at 0.3 and the noise at 0.1, the sum stays within
            // about 0.4 of zero. The sine is 220 Hz on channel 0 and 330 Hz on channel 1.
            in[(size_t) c][(size_t) i] = (float) (0.3 * std::sin (2.0 * M_PI * (220.0 + 110.0 * c) * t)
                                                  + 0.1 * ((double) (noise >> 8) / 8388608.0 - 1.0));
        }
    return in;
}

// Finds the parameter by its id and does nothing when none matches, so a misspelt id in a test
// shows up as a difference in the results and not as an error here.
void set (juce::AudioProcessor& processor, const char* identifier, double plain)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged->getParameterID() == identifier)
        {
            const auto& range = ranged->getNormalisableRange();
            // The value is clamped to the range first and then normalised, because
            // setValueNotifyingHost takes 0 to 1. A Depth EQ of 99 would end at the top of its
            // range, as the flush test expects of the plug-in.
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (juce::jlimit (range.start, range.end, (float) plain)));
        }
}

// The processor as the renderer runs it: laid out, prepared, values set between the
// pieces of a block it cuts at each change.
std::vector<std::vector<float>> render (const Stream& run, const std::vector<Change>& before = {})
{
    VelariAudioProcessor processor;
    const auto layoutSet = run.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (layoutSet);
    layout.outputBuses.add (layoutSet);
    // The layout has to stand before the processor is prepared, since prepareToPlay sets it up for
    // the channels it has then.
    processor.setBusesLayout (layout);
    // These values are in place before prepareToPlay, so the first sample already hears them; the
    // times in the list aren't read. The flush test uses this to stand for values set while the
    // plug-in was inactive.
    for (const auto& c : before)
        set (processor, c.parameter, c.value);
    // prepareToPlay doesn't store the rate and block size in the JUCE base class; this call does,
    // so that getSampleRate() and getBlockSize() agree with what is prepared.
    processor.setRateAndBufferSizeDetails (run.rate, run.block);
    processor.prepareToPlay (run.rate, run.block);

    // Starts as the input and is overwritten piece by piece, since processBlock works in place.
    auto out = signal (run.channels, run.length, run.rate);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int64_t start = 0; start < run.length; start += run.block)
    {
        const auto end = std::min<int64_t> (start + run.block, run.length);
        int64_t position = start;
        while (position < end)
        {
            // Takes all changes due at this position, so several at one sample go in together, in
            // list order. Afterwards the next change lies later than position, which makes the cut
            // below at least one sample long and keeps the outer loop moving.
            while (next < run.changes.size() && run.changes[next].time <= position)
                set (processor, run.changes[next].parameter, run.changes[next].value), ++next;
            // A piece ends at the next change or at the block's end, whichever comes first.
            // Changes at 0, 1, 100, 100 and 511 cut a block of 512 into 0 to 1, 1 to 100, 100 to
            // 511 and 511 to 512.
            const auto cut = next < run.changes.size() ? std::min (end, run.changes[next].time) : end;
            float* channels[2] = { out[0].data() + position, run.channels > 1 ? out[1].data() + position : nullptr };
            // Refers to the samples in out without copying them. In mono the second pointer is
            // null, and the buffer is told of one channel so that it isn't read.
            juce::AudioBuffer<float> piece (channels, run.channels, (int) (cut - position));
            processor.processBlock (piece, midi);
            position = cut;
        }
    }
    return out;
}

// The same through the CLAP: the changes as events at their offsets in the blocks.
struct Rendered
{
    std::vector<std::vector<float>> out;
    // Summed over the process() calls alone; the tests ask for 0, as an allocation may block the
    // audio thread.
    size_t allocations = 0;
};

// Needs a plug-in already activated at the run's rate and with a maximum block no smaller than the
// run's. It starts and stops the processing itself but leaves the activation alone, so a test can
// call it twice on one active plug-in.
Rendered process (Host& host, Plugin& plugin, const Stream& run)
{
    auto in = signal (run.channels, run.length, run.rate);
    Rendered result { std::vector<std::vector<float>> ((size_t) run.channels, std::vector<float> ((size_t) run.length)) };

    EventList events;
    events.add (0, 0, 0.0); // the room for the largest block's events, made here
    std::vector<float*> inPointers ((size_t) run.channels), outPointers ((size_t) run.channels);
    clap_audio_buffer_t input {}, output {};
    input.channel_count = output.channel_count = (uint32_t) run.channels;
    clap_process_t process {};
    // In CLAP, -1 says that the host has no steady sample clock to offer.
    process.steady_time = -1;
    process.audio_inputs = &input;
    process.audio_outputs = &output;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    // Set once for the whole run: the list behind it is emptied and refilled for each block while
    // the pointer stays the same.
    process.in_events = events.input();
    // Takes any event the plug-in sends and drops it. Returning true tells the plug-in that there
    // was room.
    static const clap_output_events_t noOutput { nullptr, [] (const clap_output_events_t*, const clap_event_header_t*) {
                                                    return true;
                                                } };
    process.out_events = &noOutput;
    std::vector<std::vector<clap_event_param_value_t>> blockEvents;

    host.onAudio ([&] {
        EXPECT_TRUE (plugin.plugin->start_processing (plugin.plugin));
        size_t next = 0;
        for (int64_t start = 0; start < run.length; start += run.block)
        {
            // The last block may be short: 2000 samples in blocks of 333 make six whole ones and
            // one of 2.
            const auto n = (uint32_t) std::min<int64_t> (run.block, run.length - start);
            events.clear();
            // Takes the changes that fall before the block's end, so each offset lies within 0 to
            // n - 1. With blocks of 512, a change at 511 is the last sample of the first block and
            // one at 512 is offset 0 of the second. This relies on the changes being in time
            // order.
            for (; next < run.changes.size() && run.changes[next].time < start + n; ++next)
                events.add ((uint32_t) (run.changes[next].time - start), idOf (run.changes[next].parameter),
                            run.changes[next].value);
            for (int c = 0; c < run.channels; ++c)
            {
                // Input and output are separate buffers here, unlike the in-place processing in
                // render(), so the plug-in has to carry the input over itself.
                inPointers[(size_t) c] = in[(size_t) c].data() + start;
                outPointers[(size_t) c] = result.out[(size_t) c].data() + start;
            }
            input.data32 = inPointers.data();
            output.data32 = outPointers.data();
            process.frames_count = n;

            // Made after the event list and the pointers are filled, so that the host's own work
            // isn't counted.
            AllocationCounter counter;
            EXPECT_EQ (plugin.plugin->process (plugin.plugin, &process), CLAP_PROCESS_CONTINUE);
            result.allocations += counter.count();
        }
        plugin.plugin->stop_processing (plugin.plugin);
    });
    return result;
}

// The sum of squares over all channels, 0 for silence alone. It guards the bit-for-bit comparison,
// which two silent outputs would also pass. A NaN anywhere makes the sum NaN, and that fails a
// test for more than 0 as well.
double energy (const std::vector<std::vector<float>>& out)
{
    double sum = 0.0;
    for (const auto& channel : out)
        for (auto s : channel)
            sum += (double) s * s;
    return sum;
}

// The test parameter is the plug-in's identifier, so each test body runs once for stereo and once
// for mono.
class ClapPlugin : public ::testing::TestWithParam<const char*>
{
protected:
    // Runs after the test body, when the Plugin local to it is already destroyed, so anything the
    // host notes during destruction is reported too. The host is a member for that reason: it has
    // to outlive the plug-in.
    void TearDown() override
    {
        for (const auto& v : host.violations())
            ADD_FAILURE() << v;
    }

    // Compared as strings, since comparing two const char* would compare addresses.
    int channels() const { return std::string (GetParam()) == monoId ? 1 : 2; }

    Host host;
};

std::string name (const ::testing::TestParamInfo<const char*>& info)
{
    return std::string (info.param) == monoId ? "Mono" : "Stereo";
}
} // namespace

TEST (ClapFile, OffersTheStereoAndTheMonoPlugInUnderTheOtherFormatsIdentity)
{
    ASSERT_TRUE (clap_version_is_compatible (entry().clap_version));
    ASSERT_EQ (factory().get_plugin_count (&factory()), 2u);

    const std::map<std::string, std::pair<std::string, std::string>> expected {
        { stereoId, { "The Brummel", "stereo" } },
        { monoId, { "The Brummel (Mono)", "mono" } },
    };

    // Each descriptor is looked up by its id, so the order in which the factory lists the two
    // doesn't matter.
    for (uint32_t i = 0; i < 2; ++i)
    {
        const auto* d = factory().get_plugin_descriptor (&factory(), i);
        ASSERT_NE (d, nullptr);
        // Has to stop the test here, because expected.at() below would throw for an unknown id.
        ASSERT_TRUE (expected.count (d->id)) << d->id;
        EXPECT_EQ (std::string (d->name), expected.at (d->id).first);
        EXPECT_STREQ (d->vendor, "Tessary");
        EXPECT_STREQ (d->version, "1.0.0");

        std::set<std::string> features;
        for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
            features.insert (*f);
        // Compared as sets: order is free, but an extra or absent feature fails, so the mono
        // plug-in can't also call itself stereo.
        EXPECT_EQ (features, (std::set<std::string> { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, expected.at (d->id).second }));
    }

    EXPECT_EQ (factory().get_plugin_descriptor (&factory(), 2), nullptr);
    Host host;
    EXPECT_EQ (factory().create_plugin (&factory(), host.get(), "com.Tessary.Other"), nullptr);
}

TEST_P (ClapPlugin, HasOneMainPortOfItsChannelsEachWayAndNoTail)
{
    Plugin plugin (host, GetParam());
    for (bool isInput : { true, false })
    {
        ASSERT_EQ (plugin.ports->count (plugin.plugin, isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (plugin.ports->get (plugin.plugin, 0, isInput, &info));
        EXPECT_EQ (info.channel_count, (uint32_t) channels());
        EXPECT_STREQ (info.port_type, channels() == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO);
        EXPECT_TRUE (info.flags & CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_FALSE (plugin.ports->get (plugin.plugin, 1, isInput, &info));
    }
    EXPECT_EQ (plugin.tail->get (plugin.plugin), 0u);
}

TEST_P (ClapPlugin, ParametersAreTheProcessorsWithItsRangesDefaultsAndTexts)
{
    Plugin plugin (host, GetParam());
    VelariAudioProcessor reference;
    ASSERT_EQ (plugin.params->count (plugin.plugin), 7u);

    for (uint32_t i = 0; i < 7; ++i)
    {
        // The plug-in's index i, the processor's i-th parameter and parameter_ids::all[i] have to
        // be the same parameter. Reordering any one of the three breaks the checks below.
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (reference.getParameters()[(int) i]);
        const auto& range = p.getNormalisableRange();
        clap_param_info_t info {};
        ASSERT_TRUE (plugin.params->get_info (plugin.plugin, i, &info));
        SCOPED_TRACE (info.name);

        EXPECT_STREQ (info.name, parameter_ids::all[i]);
        EXPECT_EQ (info.id, idOf (parameter_ids::all[i]));
        EXPECT_EQ (info.min_value, range.start);
        EXPECT_EQ (info.max_value, range.end);
        EXPECT_EQ (info.default_value, p.convertFrom0to1 (p.getDefaultValue()));
        // Holds because nothing has been set on this new instance yet.
        EXPECT_EQ (plugin.value (info.id), info.default_value);
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_FALSE (info.flags & CLAP_PARAM_IS_BYPASS); // "Bypass" too: the host's bypass is its own
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, p.isBoolean());

        // Across the range: the texts the other formats show, and back.
        for (double v : { (double) range.start, range.start + 0.3 * (range.end - range.start), (double) range.end, 1.0 })
        {
            char text[CLAP_NAME_SIZE] {};
            ASSERT_TRUE (plugin.params->value_to_text (plugin.plugin, info.id, v, text, sizeof (text)));
            EXPECT_EQ (juce::String (text), p.getText (p.convertTo0to1 ((float) v), 0));

            double back = -1000.0;
            ASSERT_TRUE (plugin.params->text_to_value (plugin.plugin, info.id, text, &back)) << text;
            char again[CLAP_NAME_SIZE] {};
            // The way back is compared as text, not as a number, because the text keeps fewer
            // digits than the value: a gain is shown with two decimals, so 1.234 would return as
            // 1.23.
            plugin.params->value_to_text (plugin.plugin, info.id, back, again, sizeof (again));
            EXPECT_STREQ (again, text);
        }

        double ignored = 0.0;
        EXPECT_FALSE (plugin.params->text_to_value (plugin.plugin, info.id, "loud", &ignored));
    }

    char text[CLAP_NAME_SIZE] {};
    EXPECT_FALSE (plugin.params->value_to_text (plugin.plugin, 0xdead, 0.0, text, sizeof (text)));
    // Seven is one past the last index. The info pointer is null, so the plug-in has to turn the
    // index down before it writes anything.
    EXPECT_FALSE (plugin.params->get_info (plugin.plugin, 7, nullptr));
    // A gain carries its unit; a typed number reads as it is.
    plugin.params->value_to_text (plugin.plugin, idOf ("Input Gain"), -3.5, text, sizeof (text));
    EXPECT_STREQ (text, "-3.50 dB");
    double typed = 0.0;
    ASSERT_TRUE (plugin.params->text_to_value (plugin.plugin, idOf ("Output Gain"), "7.25", &typed));
    EXPECT_DOUBLE_EQ (typed, 7.25);
    ASSERT_TRUE (plugin.params->text_to_value (plugin.plugin, idOf ("Bypass"), "On", &typed));
    EXPECT_EQ (typed, 1.0);
}

// Rates 8 to 384 kHz, blocks 1 to 8192: the output equals the renderer's, bit for bit.
struct Activation
{
    double rate;
    int block;
};

// Separate from ClapPlugin because a fixture has one parameter type, and here it is a pair of
// identifier and activation.
class ClapActivation : public ::testing::TestWithParam<std::tuple<const char*, Activation>>
{
protected:
    void TearDown() override
    {
        for (const auto& v : host.violations())
            ADD_FAILURE() << v;
    }

    Host host;
};

TEST_P (ClapActivation, SoundsAsTheRendererAtEveryRateAndBlockSize)
{
    const auto [id, activation] = GetParam();
    Stream run;
    run.rate = activation.rate;
    run.block = activation.block;
    run.channels = std::string (id) == monoId ? 1 : 2;
    // At least three blocks and at least 2000 samples: 2000 blocks at a block size of 1, and 24576
    // samples at 8192.
    run.length = std::max<int64_t> (3 * activation.block, 2000);
    run.changes = { { 0, "Depth", 9.0 } };

    Plugin plugin (host, id);
    ASSERT_TRUE (plugin.plugin->activate (plugin.plugin, run.rate, 1, (uint32_t) run.block));
    const auto heard = process (host, plugin, run);
    plugin.plugin->deactivate (plugin.plugin);

    const auto expected = render (run);
    EXPECT_GT (energy (heard.out), 0.0);
    EXPECT_NE (heard.out, signal (run.channels, run.length, run.rate)); // processed, not passed through
    EXPECT_EQ (heard.out, expected);                                    // bit-identical: the same code on the same values
    EXPECT_EQ (heard.allocations, 0u);
}

// Two plug-ins by twelve activations give 24 cases.
INSTANTIATE_TEST_SUITE_P (
    RatesAndBlocks, ClapActivation,
    ::testing::Combine (::testing::Values (stereoId, monoId),
                        ::testing::Values (Activation { 8000, 1 }, Activation { 11025, 64 }, Activation { 22050, 8192 },
                                           Activation { 44100, 7 }, Activation { 48000, 512 }, Activation { 48000, 1 },
                                           Activation { 88200, 333 }, Activation { 96000, 8192 }, Activation { 176400, 128 },
                                           Activation { 192000, 1 }, Activation { 384000, 4096 },
                                           Activation { 384000, 8192 })),
    [] (const auto& caseInfo) {
        const auto& a = std::get<1> (caseInfo.param);
        // GoogleTest wants unique names of letters, digits and underscores, such as
        // Stereo_48000Hz_512. The block size has to be in them because 48000 and 384000 Hz each
        // appear twice.
        return std::string (std::get<0> (caseInfo.param) == std::string (monoId) ? "Mono" : "Stereo") + "_"
               + std::to_string ((int) a.rate) + "Hz_" + std::to_string (a.block);
    });

TEST_P (ClapPlugin, AutomationTakesEffectAtTheEventsSample)
{
    Stream run;
    run.channels = channels();
    run.block = 512;
    // Eight blocks, so the change at 700 is offset 188 of the second block, 2048 is offset 0 of
    // the fifth, and 4095 is the last sample of all.
    run.length = 8 * 512;
    // Offsets at a block's first and last sample, inside, several at one sample, and
    // every parameter moved.
    run.changes = { { 0, "Input Gain", 6.0 }, { 1, "Depth", -12.0 }, { 100, "Depth EQ", 3.5 }, { 100, "Output Gain", -4.0 }, { 511, "Depth", 15.0 }, { 700, "Depth EQ Switch", 0.0 }, { 1023, "Input Gain", -20.0 }, { 1500, "Bypass", 1.0 }, { 1501, "IO Link Switch", 1.0 }, { 2048, "Bypass", 0.0 }, { 2600, "Output Gain", 20.0 }, { 3000, "Depth EQ Switch", 1.0 }, { 3001, "Depth EQ", 1.0 }, { 4095, "Depth", 0.0 } };

    Plugin plugin (host, GetParam());
    ASSERT_TRUE (plugin.plugin->activate (plugin.plugin, run.rate, 1, (uint32_t) run.block));
    const auto heard = process (host, plugin, run);
    plugin.plugin->deactivate (plugin.plugin);

    EXPECT_EQ (heard.out, render (run));
    EXPECT_EQ (heard.allocations, 0u);

    // The last value of each stays.
    EXPECT_EQ (plugin.value (idOf ("Depth")), 0.0);
    EXPECT_EQ (plugin.value (idOf ("Output Gain")), 20.0);
    EXPECT_EQ (plugin.value (idOf ("IO Link Switch")), 1.0);

    // The same changes at the blocks' starts sound otherwise: the offsets matter.
    auto atStarts = run;
    for (auto& c : atStarts.changes)
        c.time -= c.time % run.block;
    // Moves 100 to 0 and 700 to 512, for instance, without changing the order. Were the two
    // renders equal, a plug-in that ignored offsets would pass the comparison above.
    EXPECT_NE (heard.out, render (atStarts));
}

TEST_P (ClapPlugin, FlushWhileInactiveSetsTheValuesTheFirstBlockHears)
{
    Plugin plugin (host, GetParam());
    EventList events;
    events.add (0, idOf ("Depth"), -7.5);
    events.add (0, idOf ("Input Gain"), 3.0);
    events.add (0, idOf ("Depth EQ"), 99.0); // clamped to its range
    events.add (0, 0xdead, 1.0);             // no such parameter
    // The plug-in isn't active, so CLAP has flush called on the main thread, and this call isn't
    // wrapped in host.onAudio.
    plugin.params->flush (plugin.plugin, events.input(), nullptr);

    EXPECT_EQ (plugin.value (idOf ("Depth")), -7.5);
    EXPECT_EQ (plugin.value (idOf ("Input Gain")), 3.0);
    EXPECT_EQ (plugin.value (idOf ("Depth EQ")), 4.0);

    // This run has no changes of its own, so the flushed values have to last through activate() to
    // be heard.
    Stream run;
    run.channels = channels();
    ASSERT_TRUE (plugin.plugin->activate (plugin.plugin, run.rate, 1, (uint32_t) run.block));
    const auto heard = process (host, plugin, run);
    EXPECT_EQ (heard.out, render (run, { { 0, "Depth", -7.5 }, { 0, "Input Gain", 3.0 }, { 0, "Depth EQ", 4.0 } }));
}

TEST_P (ClapPlugin, StateRoundTripsInTheOtherFormatsBytes)
{
    Plugin plugin (host, GetParam());
    EventList events;
    events.add (0, idOf ("Depth"), 4.2);
    events.add (0, idOf ("Output Gain"), -11.0);
    events.add (0, idOf ("IO Link Switch"), 1.0);
    plugin.params->flush (plugin.plugin, events.input(), nullptr);
    const auto saved = plugin.save();
    const auto savedValues = plugin.values();

    // The VST3 and the LV2 keep the processor's own block: the same bytes.
    VelariAudioProcessor reference;
    set (reference, "Depth", 4.2);
    set (reference, "Output Gain", -11.0);
    set (reference, "IO Link Switch", 1.0);
    juce::MemoryBlock referenceBlock;
    reference.getStateInformation (referenceBlock);
    // The string is built from pointer and size, because the block holds zero bytes that would end
    // a plain C string early.
    EXPECT_EQ (saved, referenceBlock.toString().toStdString().empty() ? std::string()
                                                                      : std::string ((const char*) referenceBlock.getData(),
                                                                                     referenceBlock.getSize()));

    // Moved away and restored.
    events.clear();
    events.add (0, idOf ("Depth"), -15.0);
    events.add (0, idOf ("Bypass"), 1.0);
    plugin.params->flush (plugin.plugin, events.input(), nullptr);
    // Makes sure that there is something to restore; otherwise a load that did nothing would pass.
    ASSERT_NE (plugin.values(), savedValues);
    host.rescans.clear();
    ASSERT_TRUE (plugin.load (saved));
    EXPECT_EQ (plugin.values(), savedValues);
    EXPECT_EQ (plugin.save(), saved);
    // Exactly one rescan, and for values alone: the host must read the values again but has no
    // reason to drop its parameter list.
    EXPECT_EQ (host.rescans, (std::vector<clap_param_rescan_flags> { CLAP_PARAM_RESCAN_VALUES }));

    // Another format's state, from a processor with other values, gives its values.
    set (reference, "Depth EQ", 2.7);
    set (reference, "Depth EQ Switch", 0.0);
    reference.getStateInformation (referenceBlock);
    ASSERT_TRUE (plugin.load (std::string ((const char*) referenceBlock.getData(), referenceBlock.getSize())));
    // The parameters are floats and 2.7 has no exact binary form: the nearest float is about 5e-8
    // away, so an exact comparison with the double would fail.
    EXPECT_NEAR (plugin.value (idOf ("Depth EQ")), 2.7, 1e-6);
    EXPECT_EQ (plugin.value (idOf ("Depth EQ Switch")), 0.0);
    EXPECT_NEAR (plugin.value (idOf ("Depth")), 4.2, 1e-6);
}

TEST_P (ClapPlugin, DamagedStatesAreRefusedAndChangeNothing)
{
    Plugin plugin (host, GetParam());
    EventList events;
    events.add (0, idOf ("Depth"), 3.0);
    plugin.params->flush (plugin.plugin, events.input(), nullptr);
    const auto good = plugin.save();
    const auto before = plugin.values();

    // Builds a state block: four magic bytes, the length in little-endian order, the text and a
    // closing zero. A length of 70 is stored as 46 00 00 00 in hex. The length is passed apart
    // from the text so that the two can disagree.
    auto header = [] (const std::string& text, uint32_t length) {
        std::string b = "VC2!";
        for (int i = 0; i < 4; ++i)
            b += (char) ((length >> (8 * i)) & 0xff);
        return b + text + '\0';
    };
    const std::string depthOnly = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <APVT><PARAM id=\"Depth\" value=\"-9\"/></APVT>";
    // Entries with readable text carry a Depth of -9, while the plug-in holds 3, so one that was
    // taken by mistake would show in the values. The last one is valid XML with 2 MiB of spaces
    // behind it and a matching stored length, which leaves its size as the sole reason to refuse
    // it.
    const std::map<std::string, std::string> damaged {
        { "empty", "" },
        { "eight bytes", good.substr (0, 8) },
        { "another magic", "VC3!" + good.substr (4) },
        { "length zero", header (depthOnly, 0) },
        { "negative length", header (depthOnly, 0xfffffff0u) },
        { "broken XML", header ("<?xml version=\"1.0\"?> <APVT><PARAM id=\"Depth\" value=\"-9\"", 70) },
        { "another root", header ("<?xml version=\"1.0\"?> <TREE><PARAM id=\"Depth\" value=\"-9\"/></TREE>", 70) },
        { "cut short", good.substr (0, good.size() / 2) },
        { "too long", header (depthOnly + std::string (2 << 20, ' '), (uint32_t) (depthOnly.size() + (2 << 20) + 1)) },
    };

    host.rescans.clear();
    for (const auto& [what, bytes] : damaged)
    {
        EXPECT_FALSE (plugin.load (bytes)) << what;
        EXPECT_EQ (plugin.values(), before) << what;
    }
    // A stream that fails part way, even on a good block.
    EXPECT_FALSE (plugin.load (header (depthOnly, (uint32_t) depthOnly.size() + 1), 20));
    EXPECT_EQ (plugin.values(), before);
    // A refused load must not make the host read the values again, neither in the loop nor for the
    // failing stream.
    EXPECT_TRUE (host.rescans.empty());

    // The same block whole is taken.
    EXPECT_TRUE (plugin.load (header (depthOnly, (uint32_t) depthOnly.size() + 1)));
    EXPECT_EQ (plugin.value (idOf ("Depth")), -9.0);
}

TEST_P (ClapPlugin, ReportsTheProcessorsLatencyAndTellsTheHostWhenTheRateChangesIt)
{
    Plugin plugin (host, GetParam());
    std::map<double, uint32_t> latencies;

    // Rates are repeated on purpose: the second 48000 and the second 44100 must bring no notice,
    // as the latency stays as it was.
    for (double rate : { 48000.0, 48000.0, 96000.0, 44100.0, 44100.0 })
    {
        const int changesBefore = host.latencyChanges;
        const uint32_t before = plugin.latency->get (plugin.plugin);
        ASSERT_TRUE (plugin.plugin->activate (plugin.plugin, rate, 1, 512));
        const uint32_t now = plugin.latency->get (plugin.plugin);
        plugin.plugin->deactivate (plugin.plugin);

        VelariAudioProcessor reference;
        reference.prepareToPlay (rate, 512);
        EXPECT_EQ (now, (uint32_t) reference.getLatencySamples()) << rate;
        // One notice when the latency differs from before this activation, none otherwise. On the
        // first pass, before is what the plug-in reports without ever having been activated.
        EXPECT_EQ (host.latencyChanges - changesBefore, now != before ? 1 : 0) << rate;
        latencies[rate] = now;
    }

    EXPECT_GT (latencies[48000.0], 0u);
    EXPECT_NE (latencies[48000.0], latencies[96000.0]); // else the change is not tested
}

TEST_P (ClapPlugin, ResetAndARestartedTransportStartTheStreamAfresh)
{
    Stream run;
    run.channels = channels();
    run.length = 4 * 512;
    // Comes from a newly made processor, so equality below means that nothing of the earlier run
    // is left, bit for bit.
    const auto fresh = render (run);

    for (bool byReset : { true, false })
    {
        Plugin plugin (host, GetParam());
        ASSERT_TRUE (plugin.plugin->activate (plugin.plugin, run.rate, 1, (uint32_t) run.block));
        process (host, plugin, run); // some history in every stage
        if (byReset)
            host.onAudio ([&] { plugin.plugin->reset (plugin.plugin); });
        // process() stops and starts the processing around its blocks.
        EXPECT_EQ (process (host, plugin, run).out, fresh) << (byReset ? "reset" : "start_processing");
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, ClapPlugin, ::testing::Values (stereoId, monoId), name);
