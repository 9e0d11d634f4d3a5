#pragma once

#include "engine/model_variant.h"

#include <nlohmann/json.hpp>
#include <cstddef>
#include <vector>

// Reads the trained models: the documents' JSON into a ModelVariant and its parts.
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
