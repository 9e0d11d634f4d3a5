/*
 * Turns decibels into a linear factor: 0 gives 1, 20 gives 10.
 */
#include "engine/engine_parameters.h"

#include <cmath>

float linearGainFor (float decibels)
{
    return std::pow (10.0f, (float) ((double) decibels / 20.0));
}
