#include "test_support.h"

#include <gtest/gtest.h>

using test_support::document;

TEST (ModelDocument, BothDocumentsHoldTheExpectedArrays)
{
    const std::pair<const char*, size_t> lengths[] = {
        { "hidden", 12 }, { "x", 8192 }, { "y", 4098 }, { "ih", 72 }, { "hh", 432 }, { "conv_in.weight", 2048 },
        { "rnn.prelayers.0.weight", 32 }, { "rnn.prelayers.0.bias", 16 }, { "rnn.prelayers.2.weight", 256 },
        { "rnn.prelayers.2.bias", 16 }, { "rnn.prelayers.4.weight", 256 }, { "rnn.prelayers.4.bias", 16 },
        { "rnn.prelayers.6.weight", 256 }, { "rnn.prelayers.6.bias", 16 }, { "rnn.proj_ih.weight", 1152 },
        { "rnn.proj_ih.bias", 72 }, { "rnn.proj_hh.weight", 6912 }, { "rnn.proj_hh.bias", 432 },
        { "linear_out.weight", 24 }
    };

    for (bool high : { false, true })
    {
        const auto& doc = document (high);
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

    EXPECT_EQ (v.network.layers[0].W.rows(), 2);
    EXPECT_EQ (v.network.layers[0].W.cols(), 16);
    EXPECT_EQ (v.network.projectionHh.W.rows(), 16);
    EXPECT_EQ (v.network.projectionHh.W.cols(), 432);
    EXPECT_EQ (v.network.Wih.size(), 0);

    const auto w0 = test_support::array (false, "rnn.prelayers.0.weight");
    EXPECT_EQ (v.network.layers[0].W (1, 5), w0[2 * 5 + 1]);
    const auto hh = test_support::array (false, "rnn.proj_hh.weight");
    EXPECT_EQ (v.network.projectionHh.W (7, 400), hh[16 * 400 + 7]);
    const auto out = test_support::array (false, "linear_out.weight");
    EXPECT_EQ (v.cell.outputWeight (3, 1), out[12 + 3]);
    EXPECT_EQ (v.inputKernel.size(), 2048u);
    EXPECT_EQ (v.inputKernel[2047], test_support::array (false, "conv_in.weight")[2047]);
}

TEST (ModelDocument, FaultyDocumentsFailWithTheLibrarysText)
{
    auto missing = document (false);
    missing.erase ("linear_out.weight");
    ModelVariant v;

    try
    {
        model_document::loadVariant (v, missing);
        FAIL() << "a missing key must fail";
    }
    catch (const nlohmann::json::type_error& e)
    {
        EXPECT_NE (std::string (e.what()).find ("type must be array, but is null"), std::string::npos);
    }

    auto notArray = document (false);
    notArray["rnn.proj_ih.bias"] = "weights";
    EXPECT_THROW (model_document::loadVariant (v, notArray), nlohmann::json::type_error);

    auto notNumber = document (false);
    notNumber["conv_in.weight"][5] = "x";
    EXPECT_THROW (model_document::loadVariant (v, notNumber), nlohmann::json::type_error);

    // A short array would be read past its end: refused with the key named.
    auto shortArray = document (false);
    shortArray["conv_in.weight"].erase (100);
    try
    {
        model_document::loadVariant (v, shortArray);
        FAIL() << "a short array must fail";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE (std::string (e.what()).find ("conv_in.weight"), std::string::npos);
    }

    const std::string broken = "{\"x\": [1, 2";
    try
    {
        model_document::parse (broken.data(), broken.size());
        FAIL() << "malformed text must fail";
    }
    catch (const nlohmann::json::parse_error& e)
    {
        EXPECT_EQ (std::string (e.what()).rfind ("[json.exception.", 0), 0u);
        EXPECT_NE (std::string (e.what()).find ("at line"), std::string::npos);
    }
}

TEST (ModelDocument, MemberOrderDoesNotMatter)
{
    const auto& doc = document (true);
    // Re-serialise with keys in reverse order and parse again.
    std::string text = "{";
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        keys.push_back (it.key());
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        text += (k == keys.rbegin() ? "\"" : ", \"") + *k + "\": " + doc.at (*k).dump();
    text += "}";

    ModelVariant a, b;
    model_document::loadVariant (a, doc);
    model_document::loadVariant (b, model_document::parse (text.data(), text.size()));
    a.network.computeWeights (0.4f, -0.3f);
    b.network.computeWeights (0.4f, -0.3f);
    EXPECT_EQ (a.network.Whh, b.network.Whh);
    EXPECT_EQ (a.inputKernel, b.inputKernel);
}
