/*
 * Turns a JSON model document into the weights of a ModelVariant. Raw text goes through parse, and
 * each loader then picks its arrays by key through readArray, which converts and length-checks
 * them before they are copied. The destination layers supply the expected sizes, so they must
 * already have their shapes. Errors leave as exceptions.
 */
#include "engine/model_document.h"

#include <BinaryData.h>

#include <stdexcept>
#include <string>

namespace model_document
{
nlohmann::json parse (const void* data, size_t size)
{
    const auto* text = static_cast<const char*> (data);
    // The end pointer bounds the read, so the text needs no terminating null.
    return nlohmann::json::parse (text, text + size);
}

std::vector<float> readArray (const nlohmann::json& document, const char* key, size_t expectedLength)
{
    // A const document is never extended by a lookup; a missing key reads as null so
    // the conversion reports it like any other non-array value.
    const auto it = document.find (key);
    const auto values = (it == document.end() ? nlohmann::json() : *it).get<std::vector<float>>();

    // The loaders index the result, or pass on its raw pointer, without a check of their own, so a
    // short array has to stop here.
    if (values.size() < expectedLength)
        throw std::runtime_error ("model document: \"" + std::string (key) + "\" holds "
                                  + std::to_string (values.size()) + " values, expected "
                                  + std::to_string (expectedLength));

    return values;
}

namespace
{
// Both arrays are read before the first write, so a throw leaves this layer as it was. With 2
// inputs, W (1, 3) comes from weights[3 * 2 + 1], element 7.
void loadLayer (DenseLayer& layer, const nlohmann::json& document, const std::string& prefix)
{
    const auto inputs = (size_t) layer.W.rows();
    const auto outputs = (size_t) layer.W.cols();
    const auto weights = readArray (document, (prefix + ".weight").c_str(), inputs * outputs);
    const auto biases = readArray (document, (prefix + ".bias").c_str(), outputs);

    // The document is row-major out × in; the layer keeps it transposed.
    for (size_t o = 0; o < outputs; ++o)
        for (size_t i = 0; i < inputs; ++i)
            layer.W ((Eigen::Index) i, (Eigen::Index) o) = weights[o * inputs + i];

    for (size_t o = 0; o < outputs; ++o)
        layer.b[(Eigen::Index) o] = biases[o];
}
} // namespace

// Wih and Whh are not touched: they follow the new layers only after the next computeWeights.
void loadNetwork (ConditioningNetwork& network, const nlohmann::json& document)
{
    // One prefix per element of network.layers, in evaluation order. The loop is bounded by layers
    // alone, so the two must grow together.
    const char* prefixes[] = { "rnn.prelayers.0", "rnn.prelayers.2", "rnn.prelayers.4", "rnn.prelayers.6" };

    for (size_t l = 0; l < network.layers.size(); ++l)
        loadLayer (network.layers[l], document, prefixes[l]);

    loadLayer (network.projectionIh, document, "rnn.proj_ih");
    loadLayer (network.projectionHh, document, "rnn.proj_hh");
}

void loadOutputLayer (RecurrentCell& cell, const nlohmann::json& document)
{
    const auto weights = readArray (document, "linear_out.weight", RecurrentCell::inputs * RecurrentCell::units);
    cell.setOutputWeights (weights.data());
}

// Loads in place, part by part: a throw from a later part leaves the earlier ones already
// replaced.
void loadVariant (ModelVariant& variant, const nlohmann::json& document)
{
    loadNetwork (variant.network, document);
    loadOutputLayer (variant.cell, document);
    variant.inputKernel = readArray (document, "conv_in.weight", kernelLength);
    variant.inputKernel.resize (kernelLength);
}

// Parses the whole text again on each call, so a caller should keep the result.
nlohmann::json embeddedLowRate()
{
    return parse (BinaryData::params_48x2_json, (size_t) BinaryData::params_48x2_jsonSize);
}

nlohmann::json embeddedHighRate()
{
    return parse (BinaryData::params_96x2_json, (size_t) BinaryData::params_96x2_jsonSize);
}
} // namespace model_document
