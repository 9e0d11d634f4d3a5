#pragma once

#include "engine/cell.h"
#include "engine/network.h"

#include <vector>

// One trained model as the pipeline runs it: the conditioning network, the recurrent cell
// (its output layer from the document, its state and gliding weights its own) and the input
// kernel. model_document reads one from a model document.
struct ModelVariant
{
    ConditioningNetwork network;
    RecurrentCell cell;
    std::vector<float> inputKernel; // "conv_in.weight" in document (correlation) order
};
