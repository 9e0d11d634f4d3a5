#include "plugin/processor.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace
{
float value (VelariAudioProcessor& p, const char* id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

void set (VelariAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

juce::MemoryBlock blockWithXml (const juce::String& xml, std::optional<int> storedLength = {})
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    const auto utf8 = xml.toRawUTF8();
    const auto length = (int) strlen (utf8);
    out.writeInt (storedLength.value_or (length));
    out.write (utf8, (size_t) length);
    out.writeByte (0);
    return block;
}

std::vector<float> allValues (VelariAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}
} // namespace

TEST (State, BlockLayout)
{
    VelariAudioProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);

    const auto* bytes = static_cast<const char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String xml = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <APVT"));
    EXPECT_FALSE (xml.containsChar ('\n'));

    auto parsed = juce::parseXML (xml);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getNumChildElements(), 7);
    for (auto* id : { "Input Gain", "Output Gain", "Depth", "Depth EQ", "Depth EQ Switch", "IO Link Switch", "Bypass" })
        EXPECT_NE (parsed->getChildByAttribute ("id", id), nullptr) << id;
}

TEST (State, RoundTripRestoresEveryParameter)
{
    VelariAudioProcessor p;
    const std::pair<const char*, float> saved[] = { { "Input Gain", 3.25f }, { "Output Gain", -7.5f }, { "Depth", -4.2f },
                                                    { "Depth EQ", 3.3f },    { "Depth EQ Switch", 0.0f },
                                                    { "IO Link Switch", 1.0f }, { "Bypass", 1.0f } };
    for (auto [id, v] : saved)
        set (p, id, v);

    juce::MemoryBlock block;
    p.getStateInformation (block);

    // Into the same instance after changing everything, and into a fresh one.
    for (auto [id, v] : saved)
        set (p, id, id == std::string ("Depth EQ") ? 1.0f : 0.5f);

    VelariAudioProcessor fresh;
    for (auto* target : { &p, &fresh })
    {
        target->setStateInformation (block.getData(), (int) block.getSize());
        for (auto [id, v] : saved)
            EXPECT_NEAR (value (*target, id), v, 1e-5f) << id;
    }
}

TEST (State, RestoreRulesForPartialAndForeignContent)
{
    VelariAudioProcessor p;
    set (p, "Output Gain", 4.0f);

    // Lower-case root, one known child, one clamped value, one unknown child.
    const auto block = blockWithXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <apvt>"
                                     "<PARAM id=\"Depth\" value=\"6\"/>"
                                     "<PARAM id=\"Input Gain\" value=\"35\"/>"
                                     "<PARAM id=\"Sparkle\" value=\"2\"/></apvt>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (value (p, "Depth"), 6.0f);
    EXPECT_FLOAT_EQ (value (p, "Input Gain"), 20.0f);
    EXPECT_FLOAT_EQ (value (p, "Output Gain"), 4.0f);
    EXPECT_FLOAT_EQ (value (p, "Depth EQ"), 1.0f);
    EXPECT_FLOAT_EQ (value (p, "Depth EQ Switch"), 1.0f);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    EXPECT_TRUE (xml.contains ("Sparkle"));
    EXPECT_TRUE (xml.contains ("Output Gain"));
}

TEST (State, LengthBeyondTheDataIsReadAsFarAsItGoes)
{
    VelariAudioProcessor p;
    const auto block = blockWithXml ("<APVT><PARAM id=\"Depth\" value=\"-3\"/></APVT>", 100000);
    p.setStateInformation (block.getData(), (int) block.getSize() - 1);
    EXPECT_FLOAT_EQ (value (p, "Depth"), -3.0f);
}

TEST (State, UnusableBlocksChangeNothing)
{
    VelariAudioProcessor p;
    set (p, "Depth", 5.0f);
    set (p, "Input Gain", -2.0f);
    const auto before = allValues (p);

    const juce::String good = "<APVT><PARAM id=\"Depth\" value=\"-9\"/></APVT>";
    auto badMagic = blockWithXml (good);
    static_cast<char*> (badMagic.getData())[3] = '?';

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "eight bytes", juce::MemoryBlock (blockWithXml (good).getData(), 8) });
    cases.push_back ({ "other magic", badMagic });
    cases.push_back ({ "length zero", blockWithXml (good, 0) });
    cases.push_back ({ "negative length", blockWithXml (good, -16) });
    cases.push_back ({ "broken xml", blockWithXml ("<APVT><PARAM id=\"Depth\" value=\"-9\"") });
    cases.push_back ({ "not xml", blockWithXml ("Depth = -9") });
    cases.push_back ({ "other root", blockWithXml ("<STATE><PARAM id=\"Depth\" value=\"-9\"/></STATE>") });

    for (const auto& c : cases)
    {
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (allValues (p), before) << c.name;
    }

    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (allValues (p), before);
}

TEST (State, RandomAndTruncatedBlocksAreHarmless)
{
    VelariAudioProcessor p;
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    std::mt19937 rng (7);
    for (int trial = 0; trial < 300; ++trial)
    {
        juce::MemoryBlock block (saved);
        const auto size = (int) (rng() % (block.getSize() + 1));

        // Keep the header now and then so the damage reaches the XML reader.
        for (int i = (trial % 2 == 0 ? 8 : 0); i < size; ++i)
            if (rng() % 8 == 0)
                static_cast<char*> (block.getData())[i] = (char) rng();

        p.setStateInformation (block.getData(), size);

        for (auto* param : p.getParameters())
        {
            const float v = param->getValue();
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f);
        }
    }
}
