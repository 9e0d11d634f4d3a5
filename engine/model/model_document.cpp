/*
 * Turns a model document's JSON text into the weights of a ModelVariant. Each weight array passes
 * through readArray, which checks its shape and values and throws before any of that array is
 * stored. Layer lengths come from the matrices themselves, so a network must already be sized when
 * it is loaded. Arrays are stored one after another, so an exception midway leaves the earlier
 * layers already replaced.
 */
#include "engine/model/model_document.h"

#include <BinaryData.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace model_document
{
nlohmann::json parse (const void* data, size_t size)
{
    // The text is bounded by its size, so it needs no terminating zero.
    const auto* text = static_cast<const char*> (data);
    return nlohmann::json::parse (text, text + size);
}

std::vector<float> readArray (const nlohmann::json& document, const char* key, size_t expectedLength)
{
    // Throws on every call, so the code after each check can rely on what was checked.
    const auto fail = [key] (const std::string& what) {
        throw std::runtime_error ("model document: \"" + std::string (key) + "\" " + what);
    };

    // On a non-object, find would just return end(), and the error would wrongly report a missing
    // key.
    if (! document.is_object())
        throw std::runtime_error ("model document: must be an object, but is " + std::string (document.type_name()));

    const auto it = document.find (key);
    if (it == document.end())
        fail ("is missing");

    if (! it->is_array())
        fail ("must be an array of numbers, but is " + std::string (it->type_name()));

    // Also keeps the unchecked (*it)[i] below within the array.
    if (it->size() != expectedLength)
        fail ("holds " + std::to_string (it->size()) + " values, expected " + std::to_string (expectedLength));

    std::vector<float> values;
    values.reserve (expectedLength);

    for (size_t i = 0; i < expectedLength; ++i)
    {
        const auto& element = (*it)[i];
        const auto failElement = [&fail, i] (const std::string& what) { fail ("element " + std::to_string (i) + " " + what); };

        if (! element.is_number())
            failElement ("must be a number, but is " + std::string (element.type_name()));

        // Read as double so the range check comes before narrowing: 1e39 is finite here but
        // exceeds the largest float, about 3.4e38.
        const auto value = element.get<double>();
        if (! std::isfinite (value))
            failElement ("is not finite");
        if (std::abs (value) > (double) std::numeric_limits<float>::max())
            failElement ("(" + element.dump() + ") is beyond the range of a float");

        values.push_back ((float) value);
    }

    return values;
}

namespace
{
void loadLayer (DenseLayer& layer, const nlohmann::json& document, const std::string& prefix)
{
    const auto inputs = (size_t) layer.W.rows();
    const auto outputs = (size_t) layer.W.cols();
    // Both arrays are read before the layer is touched. With 3 inputs and 2 outputs, weights[5] (o
    // = 1, i = 2) lands in W(2, 1).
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

void loadNetwork (ConditioningNetwork& network, const nlohmann::json& document)
{
    // Indexed by layer, so it needs at least as many entries as network.layers.
    const char* prefixes[] = { "rnn.prelayers.0", "rnn.prelayers.2", "rnn.prelayers.4", "rnn.prelayers.6" };

    for (size_t l = 0; l < network.layers.size(); ++l)
        loadLayer (network.layers[l], document, prefixes[l]);

    loadLayer (network.projectionIh, document, "rnn.proj_ih");
    loadLayer (network.projectionHh, document, "rnn.proj_hh");
}

void loadOutputLayer (RecurrentCell& cell, const nlohmann::json& document)
{
    // Handed on in document order, without the transposing loadLayer does.
    const auto weights = readArray (document, "linear_out.weight", RecurrentCell::inputs * RecurrentCell::units);
    cell.setOutputWeights (weights.data());
}

void loadVariant (ModelVariant& variant, const nlohmann::json& document)
{
    loadNetwork (variant.network, document);
    loadOutputLayer (variant.cell, document);
    variant.inputKernel = readArray (document, "conv_in.weight", kernelLength);
}

nlohmann::json embeddedLowRate()
{
    // Parses afresh on each call, so keep the result when loading several parts from it.
    return parse (BinaryData::params_48x2_json, (size_t) BinaryData::params_48x2_jsonSize);
}

nlohmann::json embeddedHighRate()
{
    return parse (BinaryData::params_96x2_json, (size_t) BinaryData::params_96x2_jsonSize);
}
} // namespace model_document
