/*
 * Drives the LV2 plug-in with malformed input and judges it by its sound and by the state it
 * saves, since depthOf() reads Depth back from that state. The first three tests use chosen cases,
 * each with a known outcome; the last draws the same kinds of input from one seeded generator. A
 * control moved by a test takes effect at the next run(), so the order of moving, restoring and
 * running decides which value wins. Buffers filled with 0.25 are handed over at invalid port
 * indices to show any write through them.
 */
#include "lv2_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

// What a careless or broken host hands the LV2 plug-in, through its C interface: port
// indices past its ports, state strings the state reader refuses, and atom events whose
// sizes run past their object or their sequence. Each is refused, and the plug-in
// sounds and saves as before.

using namespace lv2_host;

namespace
{
// The first index that turns negative when read as a signed 32-bit integer, so the tests step
// around it on both sides.
constexpr uint32_t twoTo31 = 0x80000000u;

bool finite (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
}

// Goes through the saved state, not the control port, so it shows what the plug-in holds. When the
// text is no number, std::stod throws and the test fails.
double depthOf (Plugin& plugin) { return std::stod (plugin.savedValue ("Depth")); }

// Takes the low byte of each draw. Zero bytes can occur anywhere, so the result has to be handled
// by its size and not as a C string.
std::string randomBytes (std::mt19937& random, size_t size)
{
    std::string s (size, '\0');
    for (auto& c : s)
        c = (char) (random() & 0xff);
    return s;
}
} // namespace

TEST (Lv2Boundary, PortIndicesPastThePortsAreNoPorts)
{
    // A plain large index, the values around the sign change, and two that read as -4 and -1 when
    // signed, which would pass a check against the upper end alone.
    const uint32_t indices[] = { 1000, twoTo31 - 1, twoTo31, twoTo31 + 1, 0xfffffffcu, 0xffffffffu };

    for (uint32_t which : { 0u, 1u })
    {
        SCOPED_TRACE (which == 0 ? "stereo" : "mono");
        Plugin plugin (which), reference (which);
        std::vector<float> canary (Plugin::blockSize, 0.25f);

        for (uint32_t index : indices)
            plugin.descriptor->connect_port (plugin.handle, index, canary.data());
        // Ports count from 0, so the count itself is the first index past them.
        plugin.descriptor->connect_port (plugin.handle, plugin.layout.portCount(), canary.data());

        // Moved away from its default on both instances alike, so that equal output also shows the
        // control ports still connected where they were.
        for (auto* p : { &plugin, &reference })
            p->controls[depthParameter] = 8.0f;

        for (int block = 0; block < 4; ++block)
            ASSERT_EQ (plugin.run(), reference.run()) << "block " << block;

        EXPECT_EQ (canary, std::vector<float> (Plugin::blockSize, 0.25f));
        EXPECT_EQ (plugin.saved(), reference.saved());
    }
}

TEST (Lv2Boundary, AStateTheReaderRefusesIsReportedAndChangesNothing)
{
    Plugin plugin;
    plugin.controls[depthParameter] = 4.5f;
    plugin.run();
    const auto good = plugin.saved();

    std::mt19937 random (34);
    // Properly closed XML, so depth is all that sets it apart: a parser that calls itself for each
    // level could run out of stack here.
    const std::string deep = "<APVT>" + [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "<a>";
        for (int i = 0; i < 100000; ++i)
            s += "</a>";
        return s;
    }() + "</APVT>";

    // Bytes 4 to 7 hold the length, lowest first, so 0x40 in byte 5 adds 64 * 256 = 16384. The
    // reader is expected to take what data there is, and the case below asks for the saved 4.5.
    auto overstated = decode (good);
    overstated[5] = 0x40; // a stored length of 16 KiB and more, past the data
    auto zeroLength = decode (good);
    std::memset (&zeroLength[4], 0, 4);

    struct Case
    {
        const char* what;
        Plugin::Retrieved retrieved;
        std::optional<double> depth; // none: refused
    };

    // Refused cases with a readable Depth would show it if taken: 1.0 under the other root, 4.5 in
    // the good string passed with an integer type. In "100.ABCD" the prefix promises 100 bytes and
    // four characters follow.
    const Case cases[] = {
        { "the saved state", { good }, 4.5 },
        { "a stored length past the data", { encode (overstated) }, 4.5 },
        { "4 KB of random bytes", { encode (randomBytes (random, 4096)) }, {} },
        { "the header and 4 KB of random bytes", { encode (stateBlock (randomBytes (random, 4096))) }, {} },
        { "100 000-deep nesting", { encode (stateBlock (deep)) }, {} },
        { "another root", { encode (stateBlock ("<OTHER><PARAM id=\"Depth\" value=\"1.0\"/></OTHER>")) }, {} },
        { "a stored length of zero", { encode (zeroLength) }, {} },
        { "a size beyond the characters", { "100.ABCD" }, {} },
        { "no such property", { std::nullopt }, {} },
        { "no string", { good, LV2_ATOM__Int }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Gives three values that can be told apart: -2 saved before the restore, 3 on the control
        // and 4.5 in the state.
        plugin.controls[depthParameter] = -2.0f;
        plugin.run();
        const auto before = plugin.saved();

        // Moved before the restore: counts only when the restore fails.
        plugin.controls[depthParameter] = 3.0f;
        const auto result = plugin.restore (c.retrieved);

        if (c.depth)
        {
            EXPECT_EQ (result, LV2_STATE_SUCCESS);
            plugin.run();
            // The control still stands at 3, yet the restored value holds after a block: a move
            // made before the restore must not override it.
            EXPECT_EQ (depthOf (plugin), *c.depth);
        }
        else
        {
            EXPECT_NE (result, LV2_STATE_SUCCESS);
            // Checked before the next run(), while the moved control has not been taken up yet;
            // after the run Depth is 3, so a failed restore doesn't swallow the move.
            EXPECT_EQ (plugin.saved(), before);
            plugin.run();
            EXPECT_EQ (depthOf (plugin), 3.0);
        }
    }
}

TEST (Lv2Boundary, EventsThatRunPastTheirObjectOrSequenceAreLeftOut)
{
    Plugin plugin;
    const auto object = plugin.map (LV2_ATOM__Object);
    const auto set = plugin.map (LV2_PATCH__Set);
    const auto value = plugin.map (LV2_PATCH__value);
    const auto floatType = plugin.map (LV2_ATOM__Float);

    // Each sequence ends where the host's buffer does; a whole patch:Set of Depth 6 comes
    // before the fault (or after it, when only the faulty event need be left out).
    struct Case
    {
        const char* what;
        std::vector<uint8_t> sequence;
    };

    // Returns a new sequence each time, so no case sees the events of another.
    const auto start = [&plugin] {
        Sequence s (plugin);
        s.patchSet ("Depth", 6.0f);
        return s;
    };

    // An object's body takes 8 bytes, a property's header 16 and a float padded to 8 another 8. A
    // size of 8 + 16 thus ends just before the value, and 8 + 16 + 8 holds it whole. The
    // 0xfffffff0 sizes are chosen to wrap: with a 16-byte header they add up to 0 in 32 bits, so a
    // reader that steps on by that sum would stay on the same item.
    const Case cases[] = {
        { "a MIDI event past its sequence",
          start().event (4096, plugin.map (LV2_MIDI__MidiEvent)).put32 (0x030201f0).put32 (0x07060504).finish() },
        { "an event header cut by the end of its sequence", start().put64 (0).finish() },
        { "an event whose size wraps the sequence round", start().event (0xfffffff0u, plugin.map (LV2_MIDI__MidiEvent)).finish() },
        { "an object past its sequence", start().event (1000, object).objectBody (set).property (value, 4, floatType).finish() },
        { "a property's value past its object",
          start().event (8 + 16, object).objectBody (set).property (value, 4, floatType).finish() },
        { "a property whose size wraps its object round",
          start().event (8 + 16 + 8, object).objectBody (set).property (value, 0xfffffff0u, floatType).put64 (0).finish() },
        { "an object too short for its body", start().event (4, object).put32 (set).finish() },
        { "a time:Position's property past its object", // read by the framework alone
          start().event (8 + 16, object).objectBody (plugin.map (LV2_TIME__Position)).property (plugin.map (LV2_TIME__speed), 4, floatType).finish() },
        { "a patch:Set of a property without a value", // the framework would read a null atom
          start()
              .event (8 + 16 + 8, object)
              .objectBody (set)
              .property (plugin.map (LV2_PATCH__property), 4, plugin.map (LV2_ATOM__URID))
              .put32 (plugin.map (LV2_ATOM__Float))
              .put32 (0)
              .finish() },
        { "a patch:Set of Depth whose value is a string", // the framework would stop at an assertion
          start()
              .event (56, object)
              .objectBody (set)
              .property (plugin.map (LV2_PATCH__property), 4, plugin.map (LV2_ATOM__URID))
              .put32 (Sequence (plugin).parameterUrid ("Depth"))
              .put32 (0)
              .property (value, 2, plugin.map (LV2_ATOM__String))
              .put32 ('0')
              .put32 (0)
              .finish() },
        { "a patch:Set of 0 without its property", // likewise
          start().event (8 + 24, object).objectBody (set).property (value, 4, floatType).putFloat (0.0f).put32 (0).finish() },
        { "a property header cut by the end of its object, then a whole event",
          Sequence (plugin).event (16, object).objectBody (set).put32 (value).put32 (0).patchSet ("Depth", 6.0f).finish() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        plugin.controls[depthParameter] = 0.0f;
        plugin.run();
        plugin.sendEvents (c.sequence);
        EXPECT_TRUE (finite (plugin.run()));
        // The whole patch:Set in the same sequence must still count, so dropping the entire
        // sequence would fail as well.
        EXPECT_EQ (depthOf (plugin), 6.0);
        // Brought back by an event because the control already stands at 0 and wouldn't move.
        // Without this, a later case could pass on the 6 left over from this one.
        plugin.sendEvents (Sequence (plugin).patchSet ("Depth", 0.0f).finish());
        plugin.run();
    }
}

namespace
{
// A state string as a damaged session, another program or a fuzzer may hold it: often
// the plug-in's own, mutated, so that the reader sees much that is nearly right. Random
// bytes, and characters after a random size, are never a state.
struct FuzzedState
{
    std::string text;
    // True when success would be an error. False makes no claim, as a mutated string may still be
    // readable.
    bool isNoState = false;
};

FuzzedState fuzzedState (std::mt19937& random, const std::string& good)
{
    // Gives 0 to n - 1, so n must not be 0; the saved string therefore has to have at least one
    // character.
    const auto pick = [&random] (size_t n) { return (size_t) (random() % n); };
    static const char* const pieces[] = { "<APVT>", "</APVT>", "<PARAM id=\"Depth\" value=\"3.5\"/>", "<PARAM ", "id=\"Depth\"", " value=\"", "nan", "1e999", "\"/>", "<a>", "</a>", "&#0;", "&amp;", "<?xml version=\"1.0\"?>", "\xff", "\xc0\x80", " " };

    switch (pick (5))
    {
        case 0: // the saved string with characters changed
        {
            auto s = good;
            for (size_t n = 1 + pick (8); n > 0; --n)
                s[pick (s.size())] = (char) (random() & 0xff);
            return { s };
        }
        case 1: // the saved block cut or with its stored length changed
        {
            // Changes the decoded block and encodes it again, so the outer text is well formed and
            // the fault reaches the reader of the block. The cut may keep the full size, which
            // leaves the block whole.
            auto block = decode (good);
            if (random() % 2 != 0)
                block.resize (pick (block.size() + 1));
            else if (block.size() >= 8)
                block[4 + pick (4)] = (char) (random() & 0xff);
            return { encode (block) };
        }
        case 2: return { encode (randomBytes (random, pick (8192))), true };
        case 3: // text of the reader's own pieces, in any order and depth
        {
            // Up to 399 pieces. They may happen to form a valid state, so the result isn't marked
            // as none.
            std::string text;
            for (size_t n = pick (400); n > 0; --n)
                text += pieces[pick (std::size (pieces))];
            return { encode (stateBlock (text)) };
        }
        default: // a size prefix of any kind before characters of any kind
            // Half of the prefixes have 2^31 taken off, so they run from -2^31 to 2^32 - 1: a draw
            // of 5 may give 5 or -2147483643.
            return { std::to_string ((int64_t) random() - (int64_t) (random() % 2 ? 0 : 1u << 31)) + "." + randomBytes (random, pick (64)), true };
    }
}

// An atom sequence with events of any type and any claimed sizes, within the host's
// buffer: its own size is never past it.
std::vector<uint8_t> fuzzedSequence (std::mt19937& random, Plugin& plugin)
{
    const auto pick = [&random] (uint32_t n) { return (uint32_t) (random() % n); };
    const LV2_URID types[] = { plugin.map (LV2_ATOM__Object), plugin.map (LV2_ATOM__Blank), plugin.map (LV2_MIDI__MidiEvent), plugin.map (LV2_ATOM__Float), plugin.map (LV2_ATOM__Int), pick (1000) };
    const LV2_URID keys[] = { plugin.map (LV2_PATCH__property), plugin.map (LV2_PATCH__value), plugin.map (LV2_PATCH__subject), pick (1000) };
    // Half of the sizes are true. The others are 1 to 64 too large, too small, or within 31 of the
    // 32-bit maximum, where adding a header wraps round.
    const auto claimed = [&] (uint32_t real) {
        switch (pick (6))
        {
            case 0: return real + 1 + pick (64);
            case 1: return real > 0 ? pick (real) : 0;
            case 2: return 0xffffffffu - pick (32);
            default: return real;
        }
    };

    Sequence s (plugin);
    for (uint32_t n = pick (6); n > 0; --n)
    {
        if (pick (4) == 0)
        {
            // Well-formed events with values that are out of range, not a number or infinite, so
            // these get past the size checks and test the handling of the value.
            const float values[] = { -20.0f, 7.0f, 1.0e30f, std::nanf (""), INFINITY };
            s.patchSet (pick (2) == 0 ? "Depth" : "Bypass", values[pick (std::size (values))]);
            continue;
        }

        const auto type = types[pick (std::size (types))];
        if (type == types[0] || type == types[1])
        {
            const uint32_t properties = pick (4);
            // Each property below writes 24 bytes, a 16-byte header, a 4-byte value and 4 of
            // padding, so three of them make a true size of 80. The claimed size may differ, but
            // the bytes written don't.
            s.event (claimed (8 + properties * 24), type).objectBody (pick (2) == 0 ? plugin.map (LV2_PATCH__Set) : pick (100));
            for (uint32_t p = 0; p < properties; ++p)
                s.property (keys[pick (std::size (keys))], claimed (4), pick (2) == 0 ? plugin.map (LV2_ATOM__Float) : plugin.map (LV2_ATOM__URID))
                    .put32 ((uint32_t) random())
                    .put32 (0);
        }
        else
        {
            const uint32_t size = pick (24);
            s.event (claimed (size), type);
            // The first byte falls in 0xf0 to 0xff, the MIDI system messages, whose lengths vary
            // more than those of notes.
            for (uint32_t i = 0; i < size; ++i)
                s.bytes.push_back (i == 0 ? (uint8_t) (0xf0 + pick (16)) : (uint8_t) random());
            s.pad();
        }
    }

    // Sometimes the bytes end within the last event.
    if (pick (3) == 0 && s.bytes.size() > sizeof (LV2_Atom_Sequence))
        s.bytes.resize (sizeof (LV2_Atom_Sequence) + pick ((uint32_t) (s.bytes.size() - sizeof (LV2_Atom_Sequence))));

    // An atom's size leaves out its own 8-byte header. The size given to finish() is this or, a
    // quarter of the time, anything from 0 up to it.
    const auto real = (uint32_t) (s.bytes.size() - sizeof (LV2_Atom));
    return s.finish (pick (4) == 0 ? pick (real + 1) : real);
}

uint32_t fuzzedPortIndex (std::mt19937& random, const Layout& layout)
{
    // Each branch stays at or past the port count; the last raises a small draw to it. A real port
    // connected to the 0.25 buffer could be written to rightly, and the check on that buffer would
    // then fail for no reason.
    switch (random() % 4)
    {
        case 0: return layout.portCount() + (uint32_t) (random() % 64);
        case 1: return twoTo31 - 32 + (uint32_t) (random() % 64);
        case 2: return 0xffffffffu - (uint32_t) (random() % 64);
        default: return std::max ((uint32_t) random(), layout.portCount());
    }
}

// An unset variable gives the fallback, while text that doesn't start with a number gives 0.
unsigned fromEnvironment (const char* name, unsigned fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr ? (unsigned) std::strtoul (text, nullptr, 10) : fallback;
}
} // namespace

// BRUMMEL_FUZZ_SEED and BRUMMEL_FUZZ_RUNS choose another seed and a longer run.
TEST (Lv2Boundary, SeededFuzzOfWhatAHostHandsOver)
{
    const auto seed = fromEnvironment ("BRUMMEL_FUZZ_SEED", 3401);
    const auto runs = fromEnvironment ("BRUMMEL_FUZZ_RUNS", 600);
    // One generator serves both layouts in turn, so repeating a failure in mono takes the same
    // seed and the same number of runs, to draw the stereo part first.
    std::mt19937 random (seed);

    for (uint32_t which : { 0u, 1u })
    {
        Plugin plugin (which);
        plugin.controls[depthParameter] = 5.0f;
        plugin.run();
        const auto good = plugin.saved();
        std::vector<float> canary (Plugin::blockSize, 0.25f);

        for (unsigned run = 0; run < runs; ++run)
        {
            SCOPED_TRACE (testing::Message() << (which == 0 ? "stereo" : "mono") << ", seed " << seed << ", run " << run);

            // One kind of input per run, on an instance that lives through all of them, so damage
            // that builds up or shows later is caught as well.
            switch (random() % 3)
            {
                case 0:
                {
                    const auto before = plugin.saved();
                    const auto state = fuzzedState (random, good);
                    const auto result = plugin.restore ({ state.text });
                    ASSERT_FALSE (state.isNoState && result == LV2_STATE_SUCCESS);
                    // A restore that succeeds may change anything; one that is refused has to
                    // leave the saved state as it was.
                    ASSERT_TRUE (result == LV2_STATE_SUCCESS || plugin.saved() == before);
                    break;
                }
                case 1: plugin.sendEvents (fuzzedSequence (random, plugin)); break;
                default:
                    plugin.descriptor->connect_port (plugin.handle, fuzzedPortIndex (random, plugin.layout), canary.data());
                    break;
            }

            ASSERT_TRUE (finite (plugin.run()));
            // The output can be finite while a NaN sits in the parameter, so the saved Depth is
            // checked on its own.
            ASSERT_TRUE (std::isfinite (depthOf (plugin)));
        }

        EXPECT_EQ (canary, std::vector<float> (Plugin::blockSize, 0.25f));
    }
}
