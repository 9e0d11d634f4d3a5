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

// The two inputs of the conditioning network, the knobs scaled as in training: Depth's
// −15 … +15 to −1 … +1, and Depth EQ's 1 … 4 to 0.2 … 0.8, or 0 with the EQ switched off.
// The divisions are done in double and rounded once, so every caller derives
// bit-identical amounts from the same knobs.
inline constexpr double depthKnobPerAmount = 15.0;
inline constexpr double eqKnobPerAmount = 5.0;

// The amount of Depth EQ's default position, 1.
inline constexpr float defaultEqAmount = 0.2f;

inline float depthAmountFor (const EngineParameters& p)
{
    return (float) ((double) p.depth / depthKnobPerAmount);
}

inline float eqAmountFor (const EngineParameters& p)
{
    return (double) p.depthEqSwitch > 1.0e-5 ? (float) ((double) p.depthEq / eqKnobPerAmount) : 0.0f;
}

// 10^(dB / 20), the exponent divided in double and rounded once. Out of line, so that a
// test's constant argument is not folded at compile time to a differently rounded value.
float linearGainFor (float decibels);

inline bool isBypassed (const EngineParameters& p)
{
    return ! ((double) p.bypass < 1.0e-5);
}
