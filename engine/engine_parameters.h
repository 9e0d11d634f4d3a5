#pragma once

// The parameter values the engine reads once per block, in the parameters' own units.
struct EngineParameters
{
    float inputGainDb = 0.0f;
    float outputGainDb = 0.0f;
    float depth = 0.0f;
    float depthEq = 1.0f;
    float depthEqSwitch = 1.0f;
    float bypass = 0.0f;
};

// The two inputs of the conditioning network. The divisions are done in double and
// rounded once, so every caller derives bit-identical amounts from the same knobs.
inline float depthAmountFor (const EngineParameters& p)
{
    return (float) ((double) p.depth / 15.0);
}

inline float eqAmountFor (const EngineParameters& p)
{
    return (double) p.depthEqSwitch > 1.0e-5 ? (float) ((double) p.depthEq / 5.0) : 0.0f;
}

float linearGainFor (float decibels);

inline bool isBypassed (const EngineParameters& p)
{
    return ! ((double) p.bypass < 1.0e-5);
}
