/*
 * Two tests share one scheme: an instance plays loud sines, is restarted, then plays a fixed input
 * whose output is compared sample by sample with that of a new instance. The input opens with
 * silence, so sound left from before the restart stands alone there, and ends with sines, so state
 * that only shapes later sound shows up too. Blocks reach the VST3 plug-in through the raw host
 * and the LV2 one through a small host class here. The reference has to come from an instance that
 * has played nothing else, fed the same block sizes.
 */
#include "../allocation_counter.h"
#include "vst3_raw_host.h"

#include <gtest/gtest.h>

#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/urid/urid.h"

#include <dlfcn.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A host's transport stop, jump or loop, through the formats' C interfaces: LV2
// deactivates and activates the plug-in again, a VST3 host switches processing off and
// on, or deactivates the component. What the plug-in plays next is what a fresh
// instance plays for the same input, to the bit, and the restart allocates nothing.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using Channels = std::vector<std::vector<float>>;

// Loud programme for the stream before the restart.
Channels programme (int length, int offset = 0)
{
    Channels channels (2, std::vector<float> ((size_t) length));
    for (size_t c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            // The phase follows from the sample's absolute index, so a given length and offset
            // yield the same samples on each call. The two sines peak below 0.9 together, and the
            // channels differ in their low tone, 110 and 160 Hz.
            const double t = (i + offset) / rate;
            channels[c][(size_t) i] = (float) (0.6 * std::sin (2.0 * M_PI * (110.0 + 50.0 * (double) c) * t) + 0.3 * std::sin (2.0 * M_PI * 3100.0 * t));
        }
    return channels;
}

// After the restart: silence, to hear whatever the old programme left, then programme.
Channels silenceThenProgramme()
{
    // A quarter of a second is 12000 samples, so the input has 24000 in all. The comparison takes
    // the first half as the silence, so the two parts must stay equally long.
    const int silent = (int) (0.25 * rate);
    auto channels = programme (2 * silent, 777);
    for (auto& channel : channels)
        std::fill (channel.begin(), channel.begin() + silent, 0.0f);
    return channels;
}

// Compares the restarted instance's output with the fresh one's, and says for how many
// samples the old programme went on.
void expectSameAsFresh (const Channels& heard, const Channels& fresh)
{
    const auto silent = heard[0].size() / 2;
    size_t leftOver = 0;
    float peak = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < silent; ++i)
            if (heard[c][i] != fresh[c][i])
            {
                // One past the last differing sample in either channel: differences at indices 0
                // and 99 give 100. Zero means the silent half matched.
                leftOver = std::max (leftOver, i + 1);
                peak = std::max (peak, std::abs (heard[c][i]));
            }
    // A non-fatal check, so the exact comparison below still runs and names the first sample that
    // differs.
    EXPECT_EQ (leftOver, 0u) << "samples of the old programme in the silence, peak " << peak;

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < heard[c].size(); ++i)
            ASSERT_EQ (heard[c][i], fresh[c][i]) << "channel " << c << ", sample " << i;
}

// Takes the channels by value, so the caller's input can be played again for the next case. The
// last block may be short: 24000 samples end with one of 448.
Channels runVst3 (vst3_raw::Plugin& plugin, Channels channels)
{
    const int length = (int) channels[0].size();
    for (int start = 0; start < length; start += blockSize)
        EXPECT_EQ (plugin.process (channels, start, std::min (blockSize, length - start)), Steinberg::kResultOk);
    return channels;
}

// The LV2 plug-in as a host holds it: instantiated with a URID map and a bounded block
// length, every port connected, activated.
class Lv2Plugin
{
public:
    Lv2Plugin()
    {
        library = dlopen (BRUMMEL_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            throw std::runtime_error (dlerror());
        descriptor = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor")) (0);

        // Filled in before instantiate, which reaches the array through the features. The second
        // entry stays zeroed and ends the list.
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock };
        std::string bundle = BRUMMEL_LV2_BINARY;
        // Keeps the trailing slash, which LV2 requires of a bundle path: "/a/b.lv2/b.so" becomes
        // "/a/b.lv2/".
        bundle.erase (bundle.rfind ('/') + 1);
        handle = descriptor->instantiate (descriptor, rate, bundle.c_str(), features);
        if (handle == nullptr)
            throw std::runtime_error ("the plug-in did not instantiate");

        for (uint32_t c = 0; c < 4; ++c)
            descriptor->connect_port (handle, c, audio[c].data());
        descriptor->connect_port (handle, 4, atomIn.data());
        descriptor->connect_port (handle, 5, atomOut.data());
        descriptor->connect_port (handle, 6, &latency);
        descriptor->connect_port (handle, 7, &freeWheeling);
        descriptor->connect_port (handle, 8, &enabled);
        for (uint32_t i = 0; i < 7; ++i)
            descriptor->connect_port (handle, 9 + i, &controls[i]);

        descriptor->activate (handle);
    }

    ~Lv2Plugin()
    {
        // The library goes last, since deactivate and cleanup are code inside it.
        descriptor->deactivate (handle);
        descriptor->cleanup (handle);
        dlclose (library);
    }

    // Copies each block into the connected buffers, runs, and writes ports 2 and 3 over the input
    // in the local copy, which is returned.
    Channels run (Channels channels)
    {
        const int length = (int) channels[0].size();
        for (int start = 0; start < length; start += blockSize)
        {
            const int n = std::min (blockSize, length - start);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (channels[c].data() + start, n, audio[c].data());

            auto* in = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
            // An empty sequence: the size counts the sequence body's header and no events.
            in->atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
            in->body = { 0, 0 };
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
            // Before a run the output atom states its room, here 2048 * 8 - 8 = 16376 bytes. The
            // plug-in may overwrite that header with what it wrote, so it is set anew for each
            // block.
            out->atom = { (uint32_t) (atomOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), map (LV2_ATOM__Chunk) };
            descriptor->run (handle, (uint32_t) n);

            for (size_t c = 0; c < 2; ++c)
                std::copy_n (audio[c + 2].data(), n, channels[c].data() + start);
        }
        return channels;
    }

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;

private:
    // The first URI gets 1, since 0 is no valid URID. A URI seen before keeps its number, because
    // emplace leaves an existing entry alone.
    LV2_URID map (const char* uri) { return urids.emplace (uri, (LV2_URID) urids.size() + 1).first->second; }

    void* library = nullptr;
    std::map<std::string, LV2_URID> urids;
    // This and the feature entries below hold pointers into the object itself, so an instance must
    // not be copied or moved.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2Plugin*> (h)->map (uri); } };
    int32_t maxBlock = blockSize;
    LV2_Options_Option options[2] {};
    LV2_Feature mapEntry { LV2_URID__map, &mapFeature };
    LV2_Feature optionsEntry { LV2_OPTIONS__options, options };
    LV2_Feature boundedEntry { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[4] { &mapEntry, &optionsEntry, &boundedEntry, nullptr };

    // Ports 0 and 1 are the inputs, 2 and 3 the outputs. The plug-in keeps the addresses from
    // connect_port, so these vectors must not be resized, and a run may not exceed blockSize.
    std::vector<float> audio[4] { std::vector<float> (blockSize), std::vector<float> (blockSize), std::vector<float> (blockSize),
                                  std::vector<float> (blockSize) };
    // Elements of 64 bits give the buffer the 8-byte alignment atoms need.
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (64);
    std::vector<uint64_t> atomOut = std::vector<uint64_t> (2048);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    float controls[7] { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f }; // the defaults
};
} // namespace

TEST (TransportRestart, Vst3SoundsAsAFreshInstanceAfterARestart)
{
    // Each restart as hosts do it; the calls counted must allocate nothing (activating
    // prepares the processor, which may).
    struct Case
    {
        const char* name;
        std::function<void (vst3_raw::Plugin&)> restart;
        bool counted;
    };
    const Case cases[] = {
        { "processing off and on",
          [] (vst3_raw::Plugin& p) {
              p.processor->setProcessing (false);
              p.processor->setProcessing (true);
          },
          true },
        { "processing off, a block, processing on",
          [] (vst3_raw::Plugin& p) {
              p.processor->setProcessing (false);
              // Played while processing is off and its output dropped; nothing of it may be heard
              // after the restart. Building the block allocates in the test itself, so this case
              // is not counted.
              auto block = programme (blockSize, 99);
              p.process (block, 0, blockSize);
              p.processor->setProcessing (true);
          },
          false },
        { "deactivated and activated",
          [] (vst3_raw::Plugin& p) {
              // Processing is switched within the active state, so it goes off before the
              // component is deactivated and on after it is activated.
              p.processor->setProcessing (false);
              p.component->setActive (false);
              p.component->setActive (true);
              p.processor->setProcessing (true);
          },
          false },
    };

    const auto input = silenceThenProgramme();
    vst3_raw::Plugin fresh;
    fresh.start (blockSize, rate);
    const auto expected = runVst3 (fresh, input);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vst3_raw::Plugin plugin;
        plugin.start (blockSize, rate);
        // The output is dropped; the run serves to fill the plug-in's state with 14400 samples of
        // loud sound, which the restart has to clear.
        runVst3 (plugin, programme ((int) (0.3 * rate)));

        AllocationCounter counter;
        c.restart (plugin);
        if (c.counted)
        {
            EXPECT_EQ (counter.count(), 0u);
        }

        expectSameAsFresh (runVst3 (plugin, input), expected);
    }
}

TEST (TransportRestart, Lv2SoundsAsAFreshInstanceAfterDeactivateAndActivate)
{
    const auto input = silenceThenProgramme();
    Lv2Plugin fresh;
    const auto expected = fresh.run (input);

    Lv2Plugin plugin;
    plugin.run (programme ((int) (0.3 * rate)));
    plugin.descriptor->deactivate (plugin.handle);
    {
        // The scope holds activate alone, so neither deactivate nor the vectors the test builds
        // for its runs enter the count.
        AllocationCounter counter;
        plugin.descriptor->activate (plugin.handle);
        EXPECT_EQ (counter.count(), 0u);
    }

    expectSameAsFresh (plugin.run (input), expected);
}
