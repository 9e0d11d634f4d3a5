/*
 * Builds saved-state blocks by hand, feeds them to processors and checks which parameter values
 * and which written block come out. Text passes through blockWithXml or blockWithBytes, which add
 * the header and closing zero, then goes to setStateInformation, or straight to
 * plugin_state::restore where its true or false answer matters. Tests first put parameters at
 * known values with set and read them back with value or allValues, so an unwanted change shows.
 * Malformed text must be refused whole, while well-formed text with an unusable value is accepted
 * and leaves that parameter alone. Each test builds its own processors, so order does not matter.
 */
#include "plugin/processor.h"
#include "plugin/state.h"
#include "state_blocks.h"
#include "state_checks.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>

namespace
{
// Reads the plain value in the parameter's own units, such as -4.2 for Depth, not the 0 to 1 form
// that getValue returns. The pointer is used unchecked, so the id must name an existing parameter.
float value (VelariAudioProcessor& p, const char* id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

// Takes a plain value and converts it, because setValueNotifyingHost expects the 0 to 1 form.
// Passing the plain number directly would put most settings outside the parameter's range.
void set (VelariAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// Converts the text to UTF-8 bytes, so the default length in the header counts bytes, not
// characters. A given storedLength changes only the header; the text itself is still written in
// full.
juce::MemoryBlock blockWithXml (const juce::String& xml, std::optional<int> storedLength = {})
{
    return state_blocks::blockWithBytes (xml.toStdString(), storedLength);
}

using state_blocks::blockWithBytes;

// Wraps inner in the given number of elements: nested ("x", 2) gives <a><a>x</a></a>, and zero
// levels give inner alone. The result is balanced, so when it is refused for its depth, the depth
// is the only reason.
std::string nested (const std::string& inner, int levels)
{
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += "<a>";
    s += inner;
    for (int i = 0; i < levels; ++i)
        s += "</a>";
    return s;
}

// Takes a snapshot in parameter order of the normalised values, which two vectors can then compare
// exactly. A NaN in any parameter makes the comparison fail even against an identical snapshot,
// since NaN never equals itself.
std::vector<float> allValues (VelariAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}
} // namespace

// Pins the written format byte by byte: four bytes of magic, four of little-endian length, the
// text and one zero. Sessions already saved depend on this layout, so a change here means old and
// new blocks no longer match.
TEST (State, BlockLayout)
{
    VelariAudioProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);

    const auto* bytes = static_cast<const char*> (block.getData());
    // Nine bytes are the 8-byte header plus the closing zero, so a larger block has some text.
    // This must be asserted first, because the size - 9 below would wrap around on a smaller
    // block.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The stored length covers the text alone, without header or closing zero: a block of 409
    // bytes stores 400.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String xml = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    // The prefix is compared literally, including the single space between declaration and root
    // where a line break could stand. Parsing alone would not notice such a change.
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <APVT"));
    EXPECT_FALSE (xml.containsChar ('\n'));

    auto parsed = juce::parseXML (xml);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getNumChildElements(), 7);
    for (auto* id : { "Input Gain", "Output Gain", "Depth", "Depth EQ", "Depth EQ Switch", "IO Link Switch", "Bypass" })
        EXPECT_NE (parsed->getChildByAttribute ("id", id), nullptr) << id;
}

// Saves seven chosen values, then restores them over different ones and into a new processor. The
// first shows that existing values are overwritten, the second that nothing depends on what the
// saving instance remembers.
TEST (State, RoundTripRestoresEveryParameter)
{
    VelariAudioProcessor p;
    const std::pair<const char*, float> saved[] = { { "Input Gain", 3.25f }, { "Output Gain", -7.5f }, { "Depth", -4.2f }, { "Depth EQ", 3.3f }, { "Depth EQ Switch", 0.0f }, { "IO Link Switch", 1.0f }, { "Bypass", 1.0f } };
    for (auto [id, v] : saved)
        set (p, id, v);

    // The block has to be taken before the values are changed below, or it would record the
    // replacements and the restore would prove nothing.
    juce::MemoryBlock block;
    p.getStateInformation (block);

    // Into the same instance after changing everything, and into a fresh one.
    for (auto [id, v] : saved)
        set (p, id, id == std::string ("Depth EQ") ? 1.0f : 0.5f);

    VelariAudioProcessor fresh;
    for (auto* target : { &p, &fresh })
    {
        // The tolerance of 1e-5 below allows for the float conversions between plain and
        // normalised form; exact equality is tested separately with whole blocks.
        target->setStateInformation (block.getData(), (int) block.getSize());
        for (auto [id, v] : saved)
            EXPECT_NEAR (value (*target, id), v, 1e-5f) << id;
    }
}

TEST (State, RestoreRulesForPartialAndForeignContent)
{
    VelariAudioProcessor p;
    // The block below does not mention Output Gain. Moving it to 4 first shows that a parameter
    // left out keeps its current value and is not reset.
    set (p, "Output Gain", 4.0f);

    // Lower-case root, one known child, one clamped value, unknown children and
    // attributes, one of them nested.
    const auto block = blockWithXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <apvt colour=\"red\">"
                                     "<PARAM id=\"Depth\" value=\"6\" unit=\"none\"/>"
                                     "<PARAM id=\"Input Gain\" value=\"35\"/>"
                                     "<PARAM id=\"Sparkle\" value=\"2\"/>"
                                     "<Extra><PARAM id=\"Depth EQ\" value=\"3\"/></Extra></apvt>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (value (p, "Depth"), 6.0f);
    // 35 is above the range and lands on its upper end, 20; a value out of range is clamped, not
    // dropped.
    EXPECT_FLOAT_EQ (value (p, "Input Gain"), 20.0f);
    EXPECT_FLOAT_EQ (value (p, "Output Gain"), 4.0f);
    // Only direct children of the root count. The Depth EQ entry inside Extra asks for 3, so a
    // reader that searched nested elements would give 3 here, not 1.
    EXPECT_FLOAT_EQ (value (p, "Depth EQ"), 1.0f);
    EXPECT_FLOAT_EQ (value (p, "Depth EQ Switch"), 1.0f);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    // Skips the 8 header bytes and leaves out the closing zero, hence size - 9.
    const auto xml = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    // Unknown content is not carried: the block holds the seven parameters and nothing else.
    for (auto* foreign : { "Sparkle", "Extra", "colour", "unit" })
        EXPECT_FALSE (xml.contains (foreign)) << foreign;
    // Guards the search above: with an empty text none of the foreign names would be found either,
    // and the loop would pass for the wrong reason.
    EXPECT_TRUE (xml.contains ("Output Gain"));
}

TEST (State, LengthBeyondTheDataIsReadAsFarAsItGoes)
{
    VelariAudioProcessor p;
    // The header claims 100000 bytes while the text has a few dozen, so the size passed by the
    // host must limit the read.
    const auto block = blockWithXml ("<APVT><PARAM id=\"Depth\" value=\"-3\"/></APVT>", 100000);
    // Passing one byte less withholds the closing zero as well. The reader must therefore stop at
    // the given size and cannot rely on finding a terminator.
    p.setStateInformation (block.getData(), (int) block.getSize() - 1);
    EXPECT_FLOAT_EQ (value (p, "Depth"), -3.0f);
}

// Covers blocks whose header or root rules them out. The texts ask for Depth -9 while the
// parameter stands at 5, so a block taken by mistake shows in the comparison.
TEST (State, UnusableBlocksChangeNothing)
{
    VelariAudioProcessor p;
    set (p, "Depth", 5.0f);
    set (p, "Input Gain", -2.0f);
    const auto before = allValues (p);

    const juce::String good = "<APVT><PARAM id=\"Depth\" value=\"-9\"/></APVT>";
    auto badMagic = blockWithXml (good);
    // Overwrites the fourth magic byte, the '!' of "VC2!", and leaves length and text valid, so
    // the magic is the only ground for refusal.
    static_cast<char*> (badMagic.getData())[3] = '?';

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // Exactly the header, with a length that promises text and no byte of text behind it.
    // MemoryBlock copies the eight bytes, so the temporary block may go away afterwards.
    cases.push_back ({ "eight bytes", juce::MemoryBlock (blockWithXml (good).getData(), 8) });
    cases.push_back ({ "other magic", badMagic });
    cases.push_back ({ "length zero", blockWithXml (good, 0) });
    // A negative length must be recognised before it is used as an unsigned size, where -16 would
    // become a huge number.
    cases.push_back ({ "negative length", blockWithXml (good, -16) });
    cases.push_back ({ "broken xml", blockWithXml ("<APVT><PARAM id=\"Depth\" value=\"-9\"") });
    cases.push_back ({ "not xml", blockWithXml ("Depth = -9") });
    cases.push_back ({ "other root", blockWithXml ("<STATE><PARAM id=\"Depth\" value=\"-9\"/></STATE>") });

    for (const auto& c : cases)
    {
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (allValues (p), before) << c.name;
    }

    // Hosts may pass no data at all; this differs from the empty block above in that the pointer
    // is explicitly null.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (allValues (p), before);
}

// Tries one attribute text at a time. The whole text must be a number: "12abc", " 3" and "3,5" are
// refused although they contain one. "1e999" overflows to infinity and is refused, while "-1e30"
// is finite and clamps to -15. Accepted values also snap to the parameter's step, so 3.04 becomes
// 3.0 for Depth and -7.126 becomes -7.13 for Output Gain.
TEST (State, OnlyFiniteNumbersAreTakenAndClampedToTheRange)
{
    struct Case
    {
        const char* id;
        const char* text;
        std::optional<float> expected; // none: the parameter keeps its value
    };

    const Case cases[] = {
        { "Depth", "nan", {} },
        { "Depth", "NaN", {} },
        { "Depth", "-nan", {} },
        { "Bypass", "nan", {} },
        { "Depth EQ Switch", "nan", {} },
        { "Depth", "inf", {} },
        { "Depth", "-inf", {} },
        { "Depth", "infinity", {} },
        { "Depth", "1e999", {} },
        { "Depth", "-1e999", {} },
        { "Depth", "12abc", {} },
        { "Depth", "-19.08.5", {} },
        { "Depth", "", {} },
        { "Depth", " 3", {} },
        { "Depth", "3 ", {} },
        { "Depth", "0x10", {} },
        { "Depth", "3,5", {} },
        { "Depth", "--1", {} },
        { "Depth", "+-1", {} },
        { "Depth", "1e", {} },
        { "Depth", "e5", {} },
        { "Depth", ".", {} },
        { "Depth", "-", {} },
        { "Depth", "true", {} },
        { "Depth", "-4.2", -4.2f },
        { "Depth", "+3", 3.0f },
        { "Depth", ".5", 0.5f },
        { "Depth", "1e1", 10.0f },
        { "Depth", "3.04", 3.0f },
        { "Depth", "-1e30", -15.0f },
        { "Depth EQ", "-19.08", 1.0f },
        { "Input Gain", "27879999160766602", 20.0f },
        { "Input Gain", "1.0e-06", 0.0f },
        { "Output Gain", "-7.126", -7.13f },
        { "Bypass", "0.7", 1.0f },
        { "Bypass", "0.2", 0.0f },
        { "Depth EQ Switch", "-3", 0.0f },
        { "IO Link Switch", "1", 1.0f },
    };

    // fresh is reused for every case, so each round trip must also overwrite what the previous one
    // left there.
    VelariAudioProcessor p, fresh;

    for (const auto& c : cases)
    {
        // Resets the parameters that have refused texts in the table. With the switches on, a NaN
        // read as zero would turn them off and be noticed.
        set (p, "Depth", 5.0f);
        set (p, "Bypass", 1.0f);
        set (p, "Depth EQ Switch", 1.0f);
        const float before = value (p, c.id);
        const auto context = std::string (c.id) + " = \"" + c.text + "\"";

        const auto block = blockWithXml (juce::String ("<APVT><PARAM id=\"") + c.id + "\" value=\"" + c.text + "\"/></APVT>");
        // Still true when the number is refused: the block is well formed, and only the one
        // parameter ignores its value. Compare the malformed blocks further down, where restore
        // returns false.
        EXPECT_TRUE (plugin_state::restore (p.valueTreeState, block.getData(), (int) block.getSize())) << context;

        EXPECT_FLOAT_EQ (value (p, c.id), c.expected.value_or (before)) << context;
        const auto saved = state_checks::expectConsistent (p, context);
        state_checks::expectExactRoundTrip (saved, fresh, context);
    }
}

TEST (State, RestoredSwitchesAreExactlyOnOrOffAsHostsSeeThem)
{
    // A host may leave a switch at any fraction; the restore must still land on 0 or 1
    // and tell the host so, even when the fraction already reads as the saved state.
    struct Reported : juce::AudioProcessorListener
    {
        // Keyed by parameter index and holding only the latest report, which is what a host would
        // display.
        std::map<int, float> last;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { last[index] = v; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    const std::pair<float, const char*> cases[] = { { 0.34f, "0.0" }, { 0.66f, "1.0" }, { 0.34f, "1.0" }, { 0.66f, "0.0" }, { 0.5f, "1.0" }, { 0.49f, "0" } };

    for (const auto* id : { "Bypass", "Depth EQ Switch", "IO Link Switch" })
        for (const auto& [raw, saved] : cases)
        {
            VelariAudioProcessor p;
            Reported host;
            // Registered before the fraction is set, so last already holds that fraction. If the
            // restore then reported nothing, the entry would stay at 0.34, say, and fail;
            // otherwise the map's default of 0 could pass for a report.
            p.addListener (&host);
            auto* param = p.valueTreeState.getParameter (id);
            param->setValueNotifyingHost (raw);
            // The test needs the switch to really hold the fraction. If the parameter rounded it
            // on entry, the cases below would no longer test the restore.
            ASSERT_EQ (param->getValue(), raw);

            const auto block = blockWithXml (juce::String ("<APVT><PARAM id=\"") + id + "\" value=\"" + saved + "\"/></APVT>");
            p.setStateInformation (block.getData(), (int) block.getSize());

            const float expected = juce::String (saved).getFloatValue();
            const auto context = std::string (id) + " at " + std::to_string (raw) + ", saved " + saved;
            EXPECT_EQ (param->getValue(), expected) << context;
            EXPECT_EQ (host.last[param->getParameterIndex()], expected) << context;
            // host is destroyed before the processor, because it was declared later, so it must be
            // taken off the listener list first.
            p.removeListener (&host);
        }
}

// Uses a fixed seed so that a failing trial can be repeated. Trial 0 puts every parameter at its
// minimum and trial 1 at its maximum, the ends that random values would hardly hit; the rest are
// random.
TEST (State, WrittenBlocksRoundTripExactly)
{
    VelariAudioProcessor source, target;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int trial = 0; trial < 200; ++trial)
    {
        // Any normalised value, as a host's automation leaves it, switches included.
        for (auto* param : source.getParameters())
            param->setValueNotifyingHost (trial == 0 ? 0.0f : trial == 1 ? 1.0f
                                                                         : unit (rng));

        juce::MemoryBlock saved;
        source.getStateInformation (saved);
        const auto context = "trial " + std::to_string (trial);
        state_checks::expectExactRoundTrip (saved, target, context);

        for (int i = 0; i < (int) source.getParameters().size(); ++i)
        {
            auto* a = source.getParameters()[i];
            auto* b = target.getParameters()[i];
            // A switch is saved as on or off, so a source at 0.66 comes back as 1 and at 0.34 as
            // 0. Other parameters must return the identical float, without tolerance.
            if (state_checks::isSwitch (a))
                EXPECT_EQ (b->getValue(), a->getValue() >= 0.5f ? 1.0f : 0.0f) << context;
            else
                EXPECT_EQ (b->getValue(), a->getValue()) << context << ": " << a->getName (64);
        }
    }
}

// Holds the reader to the narrow form of XML the writer produces. Most of these texts contain a
// valid Depth of -9, often ahead of the broken part, so applying values while still reading would
// leave -9 behind.
TEST (State, TextOutsideWhatTheWriterWritesChangesNothing)
{
    const std::string param = "<PARAM id=\"Depth\" value=\"-9\"/>";
    // As long as the limit on its own, so with the root and parameter around it the text is
    // certainly over, even if the constant changes.
    const std::string big ((size_t) plugin_state::maximumTextLength, ' ');

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };

    // Shorthand for a block whose header length matches its text, so that only the text can be the
    // reason for refusal.
    const auto xml = [] (const std::string& text) { return blockWithBytes (text); };
    const Case cases[] = {
        // A stray 0xFF in an attribute, then the terminating zero: the framework's reader
        // read past the end of the block on this one.
        { "invalid lead byte before the end", blockWithBytes ("<APVT a=\"\xff", 10) },
        { "invalid lead byte, length beyond", blockWithBytes ("<APVT a=\"\xff", 100) },
        { "overlong form", xml ("<APVT a=\"\xc0\xaf\">" + param + "</APVT>") },
        { "surrogate", xml ("<APVT a=\"\xed\xa0\x80\">" + param + "</APVT>") },
        { "beyond U+10FFFF", xml ("<APVT a=\"\xf4\x90\x80\x80\">" + param + "</APVT>") },
        { "lone continuation byte", xml ("<APVT>\x80" + param + "</APVT>") },
        { "cut sequence", xml ("<APVT a=\"\xe2\x82\">" + param + "</APVT>") },
        { "control character", xml ("<APVT a=\"\x01\">" + param + "</APVT>") },
        { "32 000 levels deep", xml ("<APVT>" + param + nested ("", 32000) + "</APVT>") },
        { "one level too deep", xml ("<APVT>" + param + nested ("", plugin_state::maximumDepth) + "</APVT>") },
        { "too long", xml ("<APVT>" + param + big + "</APVT>") },
        { "close tag of another case", xml ("<APVT>" + param + "</apvt>") },
        { "unclosed root", xml ("<APVT>" + param) },
        { "unclosed child", xml ("<APVT><PARAM id=\"Depth\" value=\"-9\"></APVT>") },
        { "text between elements", xml ("<APVT>text" + param + "</APVT>") },
        { "comment", xml ("<APVT><!-- note -->" + param + "</APVT>") },
        { "CDATA", xml ("<APVT>" + param + "<![CDATA[x]]></APVT>") },
        { "document type", xml ("<!DOCTYPE APVT><APVT>" + param + "</APVT>") },
        { "processing instruction", xml ("<APVT><?x y?>" + param + "</APVT>") },
        { "unterminated declaration", xml ("<?xml version=\"1.0\" <APVT>" + param + "</APVT>") },
        { "unterminated value", xml ("<APVT><PARAM id=\"Depth\" value=\"-9/></APVT>") },
        { "unquoted value", xml ("<APVT><PARAM id=\"Depth\" value=-9/></APVT>") },
        { "no space between attributes", xml ("<APVT><PARAM id=\"Depth\"value=\"-9\"/></APVT>") },
        { "duplicate attribute", xml ("<APVT><PARAM id=\"Depth\" value=\"-9\" value=\"2\"/></APVT>") },
        { "angle bracket in a value", xml ("<APVT><PARAM id=\"Depth\" value=\"<9\"/></APVT>") },
        { "unknown entity", xml ("<APVT><PARAM id=\"Depth\" value=\"&minus;9\"/></APVT>") },
        { "unterminated entity", xml ("<APVT><PARAM id=\"Depth\" value=\"&amp-9\"/></APVT>") },
        { "character reference zero", xml ("<APVT><PARAM id=\"Depth\" value=\"&#0;-9\"/></APVT>") },
        { "character reference too large", xml ("<APVT><PARAM id=\"Depth\" value=\"&#x110000;-9\"/></APVT>") },
        { "text after the root", xml ("<APVT>" + param + "</APVT><APVT/>") },
        { "nameless element", xml ("<APVT><>" + param + "</APVT>") },
    };

    VelariAudioProcessor p;
    set (p, "Depth", 5.0f);
    set (p, "Bypass", 1.0f);
    const auto before = allValues (p);

    for (const auto& c : cases)
    {
        // Checks the answer and the values separately: a false return with a parameter already
        // moved would be just as wrong as accepting the block.
        EXPECT_FALSE (plugin_state::restore (p.valueTreeState, c.block.getData(), (int) c.block.getSize())) << c.name;
        EXPECT_EQ (allValues (p), before) << c.name;
    }

    state_checks::expectConsistent (p, "after the refused blocks");
}

TEST (State, ForgivingFormsOfTheWritersTextAreTaken)
{
    // One level fewer than the limit, because the root counts as a level: root plus maximumDepth -
    // 1 is exactly the maximum. The refused case above nests maximumDepth levels inside the root
    // and so is one over.
    const auto deepest = nested ("", plugin_state::maximumDepth - 1);
    const std::pair<const char*, std::string> cases[] = {
        { "no declaration", "<APVT><PARAM id=\"Depth\" value=\"-9\"/></APVT>" },
        { "blanks and line breaks", "\n <?xml version=\"1.0\"?>\r\n<APVT >\n\t<PARAM  id = \"Depth\"\n value='-9' />\n</APVT >\n" },
        { "single quotes", "<APVT><PARAM id='Depth' value='-9'/></APVT>" },
        { "character references", "<APVT><PARAM id=\"De&#112;t&#x68;\" value=\"&#45;9\"/></APVT>" },
        { "open and close tag", "<APVT><PARAM id=\"Depth\" value=\"-9\"></PARAM></APVT>" },
        { "as deep as allowed", "<APVT><PARAM id=\"Depth\" value=\"-9\"/>" + deepest + "</APVT>" },
        { "first of two wins", "<APVT><PARAM id=\"Depth\" value=\"-9\"/><PARAM id=\"Depth\" value=\"4\"/></APVT>" },
        { "non-ASCII in unknown content", "<APVT><PARAM id=\"Depth\" value=\"-9\"/><Tiefe wert=\"Größe &#8211; &lt;&amp;&gt;\"/></APVT>" },
        { "length beyond the data", "<APVT><PARAM id=\"Depth\" value=\"-9\"/></APVT>" },
    };

    for (const auto& [name, text] : cases)
    {
        VelariAudioProcessor p;
        set (p, "Depth", 5.0f);
        // The name is compared as std::string because comparing two char pointers would compare
        // addresses. Only that one case stores a length of 100000; the others store their true
        // byte count.
        const auto block = blockWithBytes (text, name == std::string ("length beyond the data") ? 100000 : (int) text.size());
        EXPECT_TRUE (plugin_state::restore (p.valueTreeState, block.getData(), (int) block.getSize())) << name;
        EXPECT_FLOAT_EQ (value (p, "Depth"), -9.0f) << name;
        state_checks::expectConsistent (p, name);
    }

    // An empty root is a block that names no parameter.
    VelariAudioProcessor p;
    set (p, "Depth", 5.0f);
    const auto before = allValues (p);
    // Valid but without content, so restore reports success and changes nothing. Success therefore
    // does not mean that any parameter was set.
    const auto empty = blockWithBytes ("<APVT/>");
    EXPECT_TRUE (plugin_state::restore (p.valueTreeState, empty.getData(), (int) empty.getSize()));
    EXPECT_EQ (allValues (p), before);
}
