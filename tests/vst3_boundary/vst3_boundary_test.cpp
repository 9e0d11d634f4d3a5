/*
 * Judges a plug-in instance that was handed damaged input by what it must equal: its own state
 * before the call, the source a state was saved from, or a second instance given a clean
 * equivalent. In the restore test a table entry turns one saved state into a HostStream, setState
 * reads it, and the state texts are compared. The bus tests run a Block through two instances in
 * step, so both must be started alike and given their blocks in the same order. The automation
 * test compares only the state that is left at the end.
 */
#include "boundary_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <tuple>

// The built VST3 through its C interfaces, handed what faulty hosts hand over: the
// component's state through streams that lie or fail, blocks with bus arrays that are
// not there, and automation out of order.

namespace
{
using namespace vst3_boundary;

// The value in eight bytes, lowest first, whatever the machine's own order: 1000 is 0x3e8 and
// becomes e8 03 followed by six zeros.
std::string int64Bytes (uint64 value)
{
    std::string bytes (8, '\0');
    for (size_t i = 0; i < 8; ++i)
        bytes[i] = (char) ((value >> (8 * i)) & 0xff);
    return bytes;
}

struct StateCase
{
    const char* name;
    // Makes the stream from the source's saved state; the cases that invent their bytes ignore the
    // argument.
    std::function<HostStream (const std::string& state)> stream;
    // True: setState succeeds and the target ends with the source's text. False: it returns
    // kResultFalse and the target keeps the text it had.
    bool restores;
};

const StateCase stateCases[] = {
    { "the framework's tail claiming 1000 bytes in a state of 23",
      [] (const std::string&) { return HostStream (int64Bytes (1000) + "JUCEPrivateData"); }, false },
    { "the framework's tail claiming 2^31 - 1 bytes in a state of 23",
      [] (const std::string&) { return HostStream (int64Bytes (0x7fffffff) + "JUCEPrivateData"); }, false },
    { "a whole state whose tail claims 4096 bytes",
      [] (const std::string& state) {
          auto bytes = state;
          // The tail is 23 bytes, a size of 8 and the 15 characters of "JUCEPrivateData". Only the
          // size is overwritten, so the state keeps its length and its marker.
          bytes.replace (bytes.size() - 23, 8, int64Bytes (4096));
          return HostStream (bytes);
      },
      false },
    { "256 random bytes",
      [] (const std::string&) {
          // A fixed seed, so that each run refuses the same bytes.
          std::mt19937 random (34);
          std::string bytes (256, '\0');
          for (auto& b : bytes)
              b = (char) random();
          return HostStream (bytes);
      },
      false },
    { "a stream that claims half its size",
      [] (const std::string& state) {
          HostStream s (state);
          // Only getStreamSize gives this figure; reads still deliver everything, so a reader that
          // trusted the size would stop half way.
          s.claimedSize = (int64) state.size() / 2;
          return s;
      },
      true },
    { "a stream that reads 7 bytes at a time",
      [] (const std::string& state) {
          HostStream s (state);
          s.readPiece = 7;
          return s;
      },
      true },
    { "a stream that reports an error with every read's bytes",
      [] (const std::string& state) {
          HostStream s (state);
          // Pieces of 100 bytes make a longer state take several reads, each returning
          // kResultFalse along with its bytes.
          s.readPiece = 100;
          s.errorWithEveryRead = true;
          return s;
      },
      true },
    { "a stream whose reads fail half way",
      [] (const std::string& state) {
          HostStream s (state);
          // The read that reaches this position is shortened to end there and still succeeds; the
          // next one brings nothing and fails.
          s.failReadsFrom = state.size() / 2;
          return s;
      },
      false },
    { "a stream that holds 186 bytes of the state",
      [] (const std::string& state) { return HostStream (state.substr (0, 186)); }, false },
    { "a stream cut inside the framework's tail",
      [] (const std::string& state) { return HostStream (state.substr (0, state.size() - 4)); }, false },
    // Taken as before: a stored length beyond the data, and a bare block (the preset
    // files hold one).
    { "a block whose stored length overstates its data",
      [] (const std::string& state) {
          auto bytes = state;
          // The stored length starts at byte 4, lowest byte first, so one more in byte 5 adds 256:
          // a length of 300 (2c 01) would read as 556 (2c 02).
          bytes[5] = (char) (bytes[5] + 1);
          return HostStream (bytes);
      },
      true },
    { "the bare block of a preset file",
      [] (const std::string& state) { return HostStream (blockOf (state)); }, true },
};

TEST (Vst3Boundary, AStateIsRestoredWholeOrRefusedWithNothingChanged)
{
    vst3_raw::Plugin source;
    source.start (maxBlock);
    std::mt19937 random (1);
    randomise (source, random);
    const auto state = savedState (source);
    const auto restored = source.stateText();

    for (const auto& c : stateCases)
    {
        SCOPED_TRACE (c.name);
        // A new target for each case, so that none starts from what the case before restored.
        vst3_raw::Plugin target;
        const auto before = target.stateText();
        // If the two texts were equal, a refused state could not be told from a restored one.
        ASSERT_NE (before, restored);

        auto stream = c.stream (state);
        const auto result = target.component->setState (&stream);

        EXPECT_EQ (result, c.restores ? kResultTrue : kResultFalse);
        EXPECT_EQ (target.stateText(), c.restores ? restored : before);
    }
}

TEST (Vst3Boundary, TheHostsBypassTravelsWithTheState)
{
    vst3_raw::Plugin source, target;
    source.start (maxBlock);
    const auto bypass = hostBypass (source);
    send (source, { { bypass, 1.0 } });

    HostStream stream (savedState (source));
    ASSERT_EQ (target.component->setState (&stream), kResultTrue);
    // setState has moved the stream's position; the controller must read the same bytes from the
    // start.
    stream.position = 0;
    target.controller->setComponentState (&stream);
    EXPECT_EQ (target.controller->getParamNormalized (bypass), 1.0);
}

TEST (Vst3Boundary, AStateThatTheHostsStreamDoesNotStoreWholeIsAFailure)
{
    vst3_raw::Plugin plugin;
    const auto state = savedState (plugin);

    // A short write still returns kResultOk from the stream, and only the count it reports shows
    // the loss. The failing case has unlimited capacity, so that its error alone decides the
    // result.
    for (const auto& [name, capacity, fails] : { std::tuple { "stores 186 bytes", (size_t) 186, false },
                                                 std::tuple { "stores nothing", (size_t) 0, false },
                                                 std::tuple { "fails", HostStream::never, true },
                                                 std::tuple { "stores it all", HostStream::never, false } })
    {
        SCOPED_TRACE (name);
        HostStream stream;
        stream.capacity = capacity;
        stream.failWrites = fails;
        const bool whole = capacity >= state.size() && ! fails;
        EXPECT_EQ (plugin.component->getState (&stream), whole ? kResultOk : kResultFalse);
        if (whole)
        {
            EXPECT_EQ (stream.bytes, state);
        }
    }
}

// A block with a broken side and one after it, against a plug-in that was given the
// same blocks with the broken input as silence and the broken output thrown away.
enum class Broken
{
    nothing,
    noArray,
    negativeCount,
    negativeChannels
};

struct BusCase
{
    const char* name;
    Broken inputs, outputs;
    int32 numSamples;
    // Goes into symbolicSampleSize only; the buffers behind the block hold 32-bit floats in every
    // case.
    int32 claimedSampleSize;
};

// (A negative count of inputs, or an input bus of fewer than no channels, the framework
// itself hears as silence; the fuzz sends them.)
const BusCase busCases[] = {
    { "no input array for one bus", Broken::noArray, Broken::nothing, 256, Vst::kSample32 },
    { "no output array for one bus", Broken::nothing, Broken::noArray, 256, Vst::kSample32 },
    { "no arrays at all, in a block that is cut", Broken::noArray, Broken::noArray, 1500, Vst::kSample32 },
    { "a negative count of outputs", Broken::nothing, Broken::negativeCount, 256, Vst::kSample32 },
    { "an output bus of -2 channels", Broken::nothing, Broken::negativeChannels, 256, Vst::kSample32 },
    { "64-bit samples claimed after a 32-bit setup, in a block that is cut", Broken::nothing, Broken::nothing, 1500, Vst::kSample64 },
};

// One stereo input bus and one stereo output bus with the samples behind them. The data points
// into the object's own members, so a Block must stay where it was built: a copy would still point
// at the first one's buses.
struct Block
{
    // The fill goes into the outputs too, where a sample that still holds it afterwards shows that
    // nothing was written.
    Block (int32 n, float fill) : channels (4, std::vector<float> ((size_t) n, fill))
    {
        for (size_t c = 0; c < 4; ++c)
            pointers[c] = channels[c].data();
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = pointers;
        output.channelBuffers32 = pointers + 2;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
    }

    // Each fault alters one field and leaves the others valid: without an array the count is still
    // 1, and with a count of -3 the array is still there. Broken::nothing matches no branch.
    void breakSide (Broken how, bool isInput)
    {
        auto& count = isInput ? data.numInputs : data.numOutputs;
        auto*& buses = isInput ? data.inputs : data.outputs;
        if (how == Broken::noArray)
            buses = nullptr;
        if (how == Broken::negativeCount)
            count = -3;
        if (how == Broken::negativeChannels)
            buses->numChannels = -2;
    }

    // The samples must not outnumber the block's, since the copy does not check the length.
    void setChannel (size_t c, const std::vector<float>& x) { std::copy (x.begin(), x.end(), channels[c].begin()); }

    std::vector<std::vector<float>> channels; // two inputs, two outputs
    float* pointers[4] {};
    Vst::AudioBusBuffers input {}, output {};
    Vst::ProcessData data;
};

// The same seed and length give the same samples, within half of full scale either way.
std::vector<float> programme (int32 n, int seed)
{
    std::mt19937 random ((unsigned) seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = std::uniform_real_distribution<float> (-0.5f, 0.5f) (random);
    return x;
}

TEST (Vst3Boundary, ABusArrayThatIsNotThereIsHeardAsSilence)
{
    // Far outside the programme's range of -0.5 to 0.5, so it is not mistaken for input that was
    // passed through.
    constexpr float untouched = 7.0f;

    for (const auto& c : busCases)
    {
        SCOPED_TRACE (c.name);
        vst3_raw::Plugin plugin, reference;
        plugin.start (maxBlock);
        reference.start (maxBlock);

        Block broken (c.numSamples, untouched), heard (c.numSamples, 0.0f);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            broken.setChannel (ch, programme (c.numSamples, (int) ch));
            // With a broken input side the reference keeps its zeros, which is the silence the
            // plug-in is expected to hear.
            if (c.inputs == Broken::nothing)
                heard.setChannel (ch, broken.channels[ch]);
        }

        broken.breakSide (c.inputs, true);
        broken.breakSide (c.outputs, false);
        broken.data.symbolicSampleSize = c.claimedSampleSize;
        plugin.processor->process (broken.data);
        // The reference takes its block even when the outputs will not be compared, so that both
        // instances have the same past when the next block comes.
        EXPECT_EQ (reference.processor->process (heard.data), kResultOk);

        if (c.outputs == Broken::nothing)
        {
            EXPECT_EQ (broken.channels[2], heard.channels[2]);
            EXPECT_EQ (broken.channels[3], heard.channels[3]);
        }
        else
        {
            // With a negative count or channel number the buffer can still be reached through the
            // pointers, so the fill must have survived.
            EXPECT_EQ (broken.channels[2], std::vector<float> ((size_t) c.numSamples, untouched));
        }

        // The next block, whole, sounds as the reference's.
        Block next (maxBlock, 0.0f), nextHeard (maxBlock, 0.0f);
        next.setChannel (0, programme (maxBlock, 5));
        nextHeard.setChannel (0, next.channels[0]);
        EXPECT_EQ (plugin.processor->process (next.data), kResultOk);
        EXPECT_EQ (reference.processor->process (nextHeard.data), kResultOk);
        // Equal output here shows that the broken block left the plug-in where the clean one left
        // the reference.
        EXPECT_EQ (next.channels[2], nextHeard.channels[2]);
    }
}

TEST (Vst3Boundary, UnsortedAutomationEndsAtTheLatestPointInBlocksWholeAndCut)
{
    // The same block of 1024 samples, with the points of one parameter out of order, in
    // a block within the maximum and in one that is cut into pieces of 64: both end at the
    // value of the latest point, as a plug-in sent that point alone does.
    const auto endState = [] (int32 announcedMaximum, const std::vector<std::pair<int32, double>>& points) {
        vst3_raw::Plugin plugin;
        plugin.start (announcedMaximum);
        std::vector<std::vector<float>> channels (2, programme (1024, 3));
        vst3_raw::Changes changes;
        for (const auto& [offset, value] : points)
            changes.add (plugin.id ("Depth"), offset, value);
        EXPECT_EQ (plugin.process (channels, 0, 1024, &changes), kResultOk);
        return plugin.stateText();
    };

    // The last point in the list is 0.4 at sample 500, but the latest in time is 0.8 at 900:
    // taking the list's order would end at the wrong value.
    const std::vector<std::pair<int32, double>> unsorted { { 900, 0.8 }, { 10, 0.2 }, { 500, 0.4 } };
    const auto latestAlone = endState (1024, { { 900, 0.8 } });

    EXPECT_EQ (endState (1024, unsorted), latestAlone);
    // In pieces of 64, sample 900 falls in the fifteenth (896 to 959), after those that hold
    // samples 10 and 500.
    EXPECT_EQ (endState (64, unsorted), latestAlone);
}
} // namespace
