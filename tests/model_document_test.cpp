/*
 * Checks the model documents and their loading into a ModelVariant: array lengths, the layout of
 * loaded weights, the messages for damaged input, and independence from member order. The tests
 * start from the documents that test_support supplies; those that alter one work on their own copy
 * or on rebuilt text. Faults come from two places: model_document::parse lets the JSON library's
 * exceptions through, while loadVariant reports missing or unusable arrays as a std::runtime_error
 * naming the key.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>

using test_support::document;

TEST (ModelDocument, BothDocumentsHoldTheExpectedArrays)
{
    // Weight lengths are inputs times outputs: 2 x 16 = 32 for the first layer, 16 x 72 = 1152 and
    // 16 x 432 = 6912 for the two projections. Each bias has one value per output.
    const std::pair<const char*, size_t> lengths[] = {
        { "hidden", 12 }, { "x", 8192 }, { "y", 4098 }, { "ih", 72 }, { "hh", 432 }, { "conv_in.weight", 2048 }, { "rnn.prelayers.0.weight", 32 }, { "rnn.prelayers.0.bias", 16 }, { "rnn.prelayers.2.weight", 256 }, { "rnn.prelayers.2.bias", 16 }, { "rnn.prelayers.4.weight", 256 }, { "rnn.prelayers.4.bias", 16 }, { "rnn.prelayers.6.weight", 256 }, { "rnn.prelayers.6.bias", 16 }, { "rnn.proj_ih.weight", 1152 }, { "rnn.proj_ih.bias", 72 }, { "rnn.proj_hh.weight", 6912 }, { "rnn.proj_hh.bias", 432 }, { "linear_out.weight", 24 }
    };

    for (bool highRate : { false, true })
    {
        const auto& doc = document (highRate);
        // The loop below looks up known keys and would not notice an extra one; the member count
        // does.
        ASSERT_EQ (doc.size(), 19u);
        size_t total = 0;

        for (auto [key, length] : lengths)
        {
            EXPECT_EQ (doc.at (key).size(), length) << key;
            total += length;
        }

        EXPECT_EQ (total, 24310u);
    }
}

TEST (ModelDocument, LoadedLayersAreTransposedCopies)
{
    const auto& doc = document (false);
    ModelVariant v;
    model_document::loadVariant (v, doc);

    // Rows are a layer's inputs and columns its outputs.
    EXPECT_EQ (v.network.layers[0].W.rows(), 2);
    EXPECT_EQ (v.network.layers[0].W.cols(), 16);
    EXPECT_EQ (v.network.projectionHh.W.rows(), 16);
    EXPECT_EQ (v.network.projectionHh.W.cols(), 432);
    // Loading fills the layers but leaves these weights empty until they are computed.
    EXPECT_EQ (v.network.Wih.size(), 0);

    const auto w0 = test_support::array (false, "rnn.prelayers.0.weight");
    // The document lists all inputs of one output together, so input 1 of output 5 is at 2 * 5 + 1
    // = 11. Likewise, input 7 of output 400 is at 16 * 400 + 7 = 6407. Indices that differ in row
    // and column would expose a missing transposition.
    EXPECT_EQ (v.network.layers[0].W (1, 5), w0[2 * 5 + 1]);
    const auto hh = test_support::array (false, "rnn.proj_hh.weight");
    EXPECT_EQ (v.network.projectionHh.W (7, 400), hh[16 * 400 + 7]);
    const auto out = test_support::array (false, "linear_out.weight");
    // The 24 output weights are two runs of 12, so row 3 of column 1 is element 15.
    EXPECT_EQ (v.cell.outputWeight (3, 1), out[12 + 3]);
    EXPECT_EQ (v.inputKernel.size(), 2048u);
    // The last element shows that the kernel is loaded to its end and in the document's order.
    EXPECT_EQ (v.inputKernel[2047], test_support::array (false, "conv_in.weight")[2047]);
}

TEST (ModelDocument, FaultyDocumentsNameTheKeyAndTheFault)
{
    using json = nlohmann::json;

    struct Case
    {
        const char* name;
        // Edits the document in memory, which also allows NaN and infinity, values that JSON text
        // cannot express.
        std::function<void (json&)> damage;
        const char* expected; // the whole fault, key included
    };

    // The range cases are finite as doubles but exceed the largest float, about 3.4028e38: 1e39
    // clearly, and -3.5e38 by a small margin on the negative side. They must be reported
    // differently from values that are not finite.
    const Case cases[] = {
        { "missing key", [] (json& d) { d.erase ("linear_out.weight"); }, "\"linear_out.weight\" is missing" },
        { "null", [] (json& d) { d["rnn.prelayers.2.bias"] = nullptr; }, "\"rnn.prelayers.2.bias\" must be an array of numbers, but is null" },
        { "string", [] (json& d) { d["rnn.proj_ih.bias"] = "weights"; }, "\"rnn.proj_ih.bias\" must be an array of numbers, but is string" },
        { "object", [] (json& d) { d["conv_in.weight"] = json::object(); }, "\"conv_in.weight\" must be an array of numbers, but is object" },
        { "short array", [] (json& d) { d["conv_in.weight"].erase (100); }, "\"conv_in.weight\" holds 2047 values, expected 2048" },
        { "long array", [] (json& d) { d["rnn.prelayers.0.weight"].push_back (0.5); }, "\"rnn.prelayers.0.weight\" holds 33 values, expected 32" },
        { "string element", [] (json& d) { d["conv_in.weight"][5] = "x"; }, "\"conv_in.weight\" element 5 must be a number, but is string" },
        { "nested element", [] (json& d) { d["rnn.proj_hh.weight"][7] = json::array ({ 1.0 }); }, "\"rnn.proj_hh.weight\" element 7 must be a number, but is array" },
        { "boolean element", [] (json& d) { d["rnn.prelayers.6.bias"][0] = true; }, "\"rnn.prelayers.6.bias\" element 0 must be a number, but is boolean" },
        { "beyond float", [] (json& d) { d["linear_out.weight"][3] = 1e39; }, "\"linear_out.weight\" element 3 (1e+39) is beyond the range of a float" },
        { "beyond float, negative", [] (json& d) { d["rnn.proj_ih.weight"][0] = -3.5e38; }, "\"rnn.proj_ih.weight\" element 0 (-3.5e+38) is beyond the range of a float" },
        { "not a number", [] (json& d) { d["rnn.prelayers.4.weight"][9] = std::nan (""); }, "\"rnn.prelayers.4.weight\" element 9 is not finite" },
        { "infinity", [] (json& d) { d["linear_out.weight"][0] = HUGE_VAL; }, "\"linear_out.weight\" element 0 is not finite" },
        { "not an object", [] (json& d) { d = json::array ({ 1, 2 }); }, "must be an object, but is array" },
    };

    for (const auto& c : cases)
    {
        // Plain auto makes a copy, so one case's damage reaches neither the next case nor the
        // other tests.
        auto doc = document (false);
        c.damage (doc);
        ModelVariant v;

        try
        {
            // The loader must throw std::runtime_error. The JSON library's exceptions do not
            // derive from it, so one escaping from an unchecked access would miss the handler and
            // fail the test.
            model_document::loadVariant (v, doc);
            ADD_FAILURE() << c.name << ": loaded";
        }
        catch (const std::runtime_error& e)
        {
            // A substring search leaves the loader free to put more text around the fault.
            EXPECT_NE (std::string (e.what()).find (c.expected), std::string::npos) << c.name << ": " << e.what();
        }
    }

    // The largest float itself is a weight like any other.
    auto largest = document (false);
    // Widening a float to double is exact, so the limit comes back unchanged and can be compared
    // without a tolerance. It also shows that the range check includes the limit itself.
    largest["linear_out.weight"][3] = (double) std::numeric_limits<float>::max();
    ModelVariant v;
    model_document::loadVariant (v, largest);
    EXPECT_EQ (v.cell.outputWeight (3, 0), std::numeric_limits<float>::max());

    // Malformed text, and a number beyond a double's range, fail in the library's
    // parser with its own text; a parse error names the position.
    const std::pair<std::string, const char*> texts[] = { { "{\"x\": [1, 2", "at line" },
                                                          { "{\"linear_out.weight\": [1e400]}", "1e400" } };
    // The first text breaks off inside an array. The second is well formed, but 1e400 exceeds the
    // largest double, about 1.8e308.
    for (const auto& [broken, position] : texts)
    {
        try
        {
            model_document::parse (broken.data(), broken.size());
            ADD_FAILURE() << broken << ": parsed";
        }
        catch (const nlohmann::json::exception& e)
        {
            // rfind with position 0 matches at the very start or not at all, so this tests for the
            // library's own prefix.
            EXPECT_EQ (std::string (e.what()).rfind ("[json.exception.", 0), 0u) << e.what();
            EXPECT_NE (std::string (e.what()).find (position), std::string::npos) << e.what();
        }
    }
}

TEST (ModelDocument, MemberOrderDoesNotMatter)
{
    const auto& doc = document (true);
    // Re-serialise with keys in reverse order and parse again.
    std::string text = "{";
    std::vector<std::string> keys;
    // The JSON object iterates its keys in sorted order, so walking them backwards writes the
    // members in descending order.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        keys.push_back (it.key());
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        text += (k == keys.rbegin() ? "\"" : ", \"") + *k + "\": " + doc.at (*k).dump();
    text += "}";

    ModelVariant a, b;
    model_document::loadVariant (a, doc);
    model_document::loadVariant (b, model_document::parse (text.data(), text.size()));
    // The gate weights are derived from the loaded layers, so both variants compute them from the
    // same two inputs before Whh is compared. The input kernel is taken straight from the document
    // and needs no such step.
    a.network.computeWeights (0.4f, -0.3f);
    b.network.computeWeights (0.4f, -0.3f);
    EXPECT_EQ (a.network.Whh, b.network.Whh);
    EXPECT_EQ (a.inputKernel, b.inputKernel);
}
