#pragma once

#include "engine/cell.h"
#include "engine/network.h"

#include <nlohmann/json.hpp>
#include <cstddef>
#include <vector>

// One trained model: the conditioning network, the recurrent cell's output layer and
// the input kernel, read from a model document.
struct ModelVariant
{
    ConditioningNetwork network;
    RecurrentCell cell;
    std::vector<float> inputKernel; // "conv_in.weight" in document (correlation) order
};

namespace model_document
{
constexpr size_t kernelLength = 2048;

// Parses a document's text; throws the JSON library's parse error on malformed text.
nlohmann::json parse (const void* data, size_t size);

// The values of an array of exactly expectedLength numbers, as floats. Anything else
// throws std::runtime_error whose text names the key and the fault: a missing key, a
// value that is not an array, another length, an element that is not a number, is not
// finite or lies beyond the float range (which would reach the engine as infinity).
std::vector<float> readArray (const nlohmann::json& document, const char* key, size_t expectedLength);

void loadNetwork (ConditioningNetwork& network, const nlohmann::json& document);
void loadOutputLayer (RecurrentCell& cell, const nlohmann::json& document);
void loadVariant (ModelVariant& variant, const nlohmann::json& document);

// The embedded documents: the low-rate one serves host rates up to 48 kHz (96 kHz
// inside), the high-rate one the rates above (192 kHz inside).
nlohmann::json embeddedLowRate();
nlohmann::json embeddedHighRate();
} // namespace model_document
