// Seeded mutation fuzzing of the two readers that take bytes from outside: the saved
// state (from project files) and the model documents. Each test run tries a bounded
// number of mutated inputs; a longer run with another seed is one command:
//
//   BRUMMEL_FUZZ_RUNS=1000000 BRUMMEL_FUZZ_SEED=2 build-asan/tests/brummel_tests --gtest_filter='Fuzz.*'
//
// (build/tests/brummel_tests runs faster but sees no over-reads). BRUMMEL_FUZZ_RUNS is
// the number of saved-state inputs; the model reader gets a tenth of it as documents and
// a hundredth as document texts. The first failing input is written to the temporary
// folder and its path printed.

#include "plugin/processor.h"
#include "plugin/state.h"
#include "state_blocks.h"
#include "state_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>

namespace
{
int fuzzRuns (int defaultRuns, int divisor)
{
    if (const char* text = std::getenv ("BRUMMEL_FUZZ_RUNS"))
        return std::max (1, std::atoi (text) / divisor);
    return defaultRuns;
}

std::uint64_t fuzzSeed()
{
    const char* text = std::getenv ("BRUMMEL_FUZZ_SEED");
    return text != nullptr ? std::strtoull (text, nullptr, 10) : 1;
}

std::string keep (const std::string& name, const std::string& input)
{
    const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name).getFullPathName();
    std::ofstream (path.toStdString(), std::ios::binary).write (input.data(), (std::streamsize) input.size());
    return path.toStdString();
}

// Byte-level mutations in the manner of coverage-guided fuzzers, without the coverage:
// bit flips, bytes of special meaning, cuts, insertions of tokens of the format, copies
// of parts of the input into itself and deep nesting.
class Mutator
{
public:
    Mutator (std::uint64_t seed, std::vector<std::string> tokens, std::string open, std::string close, std::string structure)
        : rng (seed), dictionary (std::move (tokens)), opener (std::move (open)), closer (std::move (close)),
          structural (std::move (structure))
    {
    }

    size_t below (size_t n) { return n == 0 ? 0 : (size_t) (rng() % n); }
    bool chance (int oneIn) { return below ((size_t) oneIn) == 0; }

    std::string mutate (const std::string& input, size_t sizeLimit)
    {
        auto s = input;
        // Mostly one change, so that many inputs stay close enough to be read.
        const auto operations = chance (2) ? 1 : 1 + below (6);

        for (size_t k = 0; k < operations; ++k)
        {
            const auto pos = position (s);

            switch (below (10))
            {
                case 0:
                    if (! s.empty())
                        s[pos % s.size()] ^= (char) (1 << below (8));
                    break;
                case 1:
                    if (! s.empty())
                        s[pos % s.size()] = (char) rng();
                    break;
                case 2:
                {
                    static const char special[] = { 0, '\xff', '\x80', '\xc0', '<', '>', '/', '"', '\'', '=', '&', ';', ' ', '\n', '-', '.', 'e', '9' };
                    if (! s.empty())
                        s[pos % s.size()] = special[below (sizeof (special))];
                    break;
                }
                case 3:
                    s.erase (std::min (pos, s.size()), 1 + below (chance (8) ? s.size() / 2 + 1 : 32));
                    break;
                case 4:
                    for (auto n = 1 + below (8); n > 0; --n)
                        s.insert (std::min (pos, s.size()), 1, (char) rng());
                    break;
                case 5:
                    s.insert (std::min (pos, s.size()), dictionary[below (dictionary.size())]);
                    break;
                case 6:
                {
                    const auto& token = dictionary[below (dictionary.size())];
                    s.replace (std::min (pos, s.size()), token.size(), token);
                    break;
                }
                case 7:
                {
                    const auto from = below (s.size());
                    const auto part = s.substr (from, 1 + below (64));
                    s.insert (std::min (pos, s.size()), part);
                    break;
                }
                case 8:
                    s.resize (std::min (pos, s.size()));
                    break;
                default:
                {
                    const auto levels = 1 + below (chance (4) ? 400 : 24);
                    std::string open, close;
                    for (size_t i = 0; i < levels; ++i)
                        open += opener, close += closer;
                    const auto at = std::min (pos, s.size());
                    s.insert (std::min (at + below (64), s.size()), close);
                    s.insert (at, open);
                    break;
                }
            }
        }

        if (s.size() > sizeLimit)
            s.resize (sizeLimit);
        return s;
    }

private:
    // Half the time next to a character that shapes the format, where damage matters most.
    size_t position (const std::string& s)
    {
        auto pos = below (s.size() + 1);
        if (chance (2))
        {
            const auto next = s.find_first_of (structural, pos);
            if (next != std::string::npos)
                pos = next + below (2);
        }
        return pos;
    }

    std::mt19937_64 rng;
    std::vector<std::string> dictionary;
    std::string opener, closer, structural;
};

std::string bytesOf (const juce::MemoryBlock& block) { return { (const char*) block.getData(), block.getSize() }; }

std::string blockOf (const std::string& text) { return bytesOf (state_blocks::blockWithBytes (text)); }

std::vector<float> normalisedValues (VelariAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}
} // namespace

TEST (Fuzz, SavedStateRestore)
{
    const auto runs = fuzzRuns (8000, 1);
    int taken = 0;
    const auto seed = fuzzSeed();
    VelariAudioProcessor p, fresh;

    std::vector<std::string> seeds;
    seeds.push_back (bytesOf ([&] { juce::MemoryBlock b; p.getStateInformation (b); return b; }()));
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (state_checks::isSwitch (param) ? 1.0f : 0.37f);
    seeds.push_back (bytesOf ([&] { juce::MemoryBlock b; p.getStateInformation (b); return b; }()));
    seeds.push_back (blockOf ("<apvt><PARAM id='Depth' value='-4.5e0'></PARAM><x y=\"&#233;&amp;\"><PARAM id=\"Bypass\" value=\"1\"/></x>"
                              "<PARAM id=\"Depth EQ Switch\" value=\"0\"/></apvt>"));
    seeds.push_back (blockOf ("<APVT a=\"\xff"));

    const std::vector<std::string> tokens = {
        "<APVT>",
        "</APVT>",
        "<PARAM ",
        "/>",
        ">",
        "</PARAM>",
        "id=\"Depth\"",
        "id=\"Bypass\"",
        "id=\"Input Gain\"",
        " value=\"",
        "\"",
        "nan",
        "inf",
        "-inf",
        "1e39",
        "-1e999",
        "1e-400",
        "27879999160766602",
        "0.5",
        "-0",
        "&#0;",
        "&#x10FFFF;",
        "&#1114112;",
        "&amp;",
        "&lt;",
        "&",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ",
        "?>",
        "<!--",
        "-->",
        "<![CDATA[",
        "]]>",
        "\xff",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "\xe2\x82",
        "VC2!",
        std::string ("\xff\xff\xff\x7f", 4),
        std::string ("\0\0\0\0", 4),
        std::string ("\xf0\xff\xff\x7f", 4),
    };
    Mutator mutator (seed, tokens, "<a>", "</a>", "<>\"'=&/ ");
    // mt19937 keeps only the seed's low 32 bits; its result type is that wide on Windows.
    std::mt19937 values (static_cast<std::mt19937::result_type> (seed));
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int run = 0; run < runs; ++run)
    {
        auto input = mutator.mutate (seeds[(size_t) run % seeds.size()], 1 << 16);

        // Half the inputs get a sound header again, so that the damage reaches the text.
        if (mutator.chance (2) && input.size() >= 9)
        {
            const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
            const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (input.size() - 9));
            std::memcpy (input.data(), &magic, 4);
            std::memcpy (input.data() + 4, &length, 4);
        }

        // Some of the time from another state. (A switch a host left at a fraction stays
        // there through a block that does not name it; State tests cover that case.)
        if (run % 16 == 0)
            for (auto* param : p.getParameters())
                param->setValueNotifyingHost (state_checks::isSwitch (param) ? (float) (values() % 2) : unit (values));

        // An exactly sized heap copy: a read past its end is a sanitizer fault.
        const std::unique_ptr<char[]> bytes (new char[std::max<size_t> (input.size(), 1)]);
        std::memcpy (bytes.get(), input.data(), input.size());
        const auto before = normalisedValues (p);
        const auto context = "seed " + std::to_string (seed) + ", run " + std::to_string (run);

        if (plugin_state::restore (p.valueTreeState, bytes.get(), (int) input.size()))
            ++taken;
        else
            EXPECT_EQ (normalisedValues (p), before) << context << ": a refused block changed parameters";

        const auto saved = state_checks::expectConsistent (p, context);
        if (run % 8 == 0)
            state_checks::expectExactRoundTrip (saved, fresh, context);

        if (HasFailure())
        {
            ADD_FAILURE() << context << ": input kept as " << keep ("brummel-fuzz-state.bin", input);
            return;
        }
    }

    // Both outcomes are reached, or the mutations prove little.
    EXPECT_GT (taken, runs / 20);
    EXPECT_LT (taken, runs - runs / 20);
}

namespace
{
const char* const readKeys[] = { "conv_in.weight", "rnn.prelayers.0.weight", "rnn.prelayers.0.bias",
                                 "rnn.prelayers.2.weight", "rnn.prelayers.2.bias", "rnn.prelayers.4.weight",
                                 "rnn.prelayers.4.bias", "rnn.prelayers.6.weight", "rnn.prelayers.6.bias",
                                 "rnn.proj_ih.weight", "rnn.proj_ih.bias", "rnn.proj_hh.weight",
                                 "rnn.proj_hh.bias", "linear_out.weight" };

// A loaded variant holds only finite weights; a refused document says which key and why.
// Returns whether it loaded.
bool expectLoadedOrNamed (const nlohmann::json& doc, const std::string& context)
{
    ModelVariant v;

    try
    {
        model_document::loadVariant (v, doc);
    }
    catch (const std::runtime_error& e)
    {
        const std::string what = e.what();
        bool named = what.find ("must be an object") != std::string::npos;
        for (const auto* key : readKeys)
            named = named || what.find ("\"" + std::string (key) + "\" ") != std::string::npos;
        EXPECT_TRUE (what.rfind ("model document: ", 0) == 0 && named) << context << ": " << what;
        return false;
    }

    bool finite = std::all_of (v.inputKernel.begin(), v.inputKernel.end(), [] (float x) { return std::isfinite (x); });
    for (const auto* layer : { &v.network.layers[0], &v.network.layers[1], &v.network.layers[2], &v.network.layers[3],
                               &v.network.projectionIh, &v.network.projectionHh })
        finite = finite && layer->W.allFinite() && layer->b.allFinite();
    for (int k = 0; k < RecurrentCell::units; ++k)
        for (int c = 0; c < RecurrentCell::inputs; ++c)
            finite = finite && std::isfinite (v.cell.outputWeight (k, c));
    EXPECT_TRUE (finite) << context << ": loaded a weight that is not finite";
    return true;
}
} // namespace

TEST (Fuzz, ModelDocumentReader)
{
    using json = nlohmann::json;
    const auto seed = fuzzSeed();
    std::mt19937_64 rng (seed);
    const auto below = [&rng] (size_t n) { return n == 0 ? (size_t) 0 : (size_t) (rng() % n); };

    // The reference signals are not read; without them each copy is half the size.
    auto base = test_support::document (false);
    base.erase ("x");
    base.erase ("y");

    const json oddValues[] = { 1e39, -1e39, 3.4028235e38, (double) std::numeric_limits<float>::max(),
                               -(double) std::numeric_limits<float>::max(), 1e308, std::nan (""), HUGE_VAL, -HUGE_VAL,
                               0.0, -0.0, 1e-45, 1e-300, std::numeric_limits<std::int64_t>::max(),
                               std::numeric_limits<std::uint64_t>::max(), 2.5, nullptr, "0.5", true, json::array ({ 1.0 }),
                               json::object() };

    // Documents damaged as values: keys dropped, renamed or retyped, arrays cut or
    // grown, elements replaced by odd numbers and other types.
    const auto documentRuns = fuzzRuns (500, 10);
    int loaded = 0;
    for (int run = 0; run < documentRuns; ++run)
    {
        auto doc = base;
        for (auto n = 1 + below (3); n > 0; --n)
        {
            std::vector<std::string> keys;
            for (auto it = doc.begin(); it != doc.end(); ++it)
                keys.push_back (it.key());
            if (keys.empty())
                break;
            const auto& key = keys[below (keys.size())];
            auto& value = doc[key];

            switch (below (7))
            {
                case 0: doc.erase (key); break;
                case 1:
                {
                    auto moved = value;
                    auto renamed = key;
                    renamed[below (renamed.size())] ^= 1;
                    doc.erase (key);
                    doc[renamed] = std::move (moved);
                    break;
                }
                case 2: value = oddValues[below (std::size (oddValues))]; break;
                case 3:
                    if (value.is_array() && ! value.empty())
                        value.erase (value.begin() + (std::ptrdiff_t) below (value.size()), value.end());
                    break;
                case 4:
                    if (value.is_array())
                        value.push_back (oddValues[below (std::size (oddValues))]);
                    break;
                default:
                    if (value.is_array() && ! value.empty())
                        value[below (value.size())] = oddValues[below (std::size (oddValues))];
                    break;
            }
        }

        if (below (50) == 0)
            doc = json::array ({ doc });

        loaded += expectLoadedOrNamed (doc, "seed " + std::to_string (seed) + ", document " + std::to_string (run)) ? 1 : 0;
        if (HasFailure())
        {
            ADD_FAILURE() << "input kept as " << keep ("brummel-fuzz-model.json", doc.dump());
            return;
        }
    }

    // Documents damaged as text: what the parser lets through must load or be named.
    const auto text = base.dump();
    Mutator mutator (seed, { "1e39", "-1e400", "NaN", "null", "\"", "[", "]", "{", "}", ",", ":", "\"linear_out.weight\"", "1.5e-46", "-0", "true", "\xff", "\\u0000", "\\ud800" },
                     "[", "]", "[]{},:\"");
    const auto textRuns = fuzzRuns (50, 100);
    int parsed = 0, textsLoaded = 0;
    for (int run = 0; run < textRuns; ++run)
    {
        const auto input = mutator.mutate (text, text.size() * 2);
        const auto context = "seed " + std::to_string (seed) + ", text " + std::to_string (run);
        json doc;

        try
        {
            doc = model_document::parse (input.data(), input.size());
        }
        catch (const json::exception& e)
        {
            EXPECT_EQ (std::string (e.what()).rfind ("[json.exception.", 0), 0u) << context << ": " << e.what();
            continue;
        }

        ++parsed;
        textsLoaded += expectLoadedOrNamed (doc, context) ? 1 : 0;
        if (HasFailure())
        {
            ADD_FAILURE() << "input kept as " << keep ("brummel-fuzz-model.json", input);
            return;
        }
    }

    // Each way out is reached.
    EXPECT_GT (loaded, 0);
    EXPECT_LT (loaded, documentRuns);
    EXPECT_GT (parsed, 0);
    EXPECT_LT (parsed, textRuns);
    EXPECT_GT (textsLoaded, 0);
    EXPECT_LT (textsLoaded, parsed);
}
