/*
 * Lets tests read a DepthEngine's internal state through a const reference, without changing it.
 * Values are fetched at each call, so they follow later prepare and process calls.
 */
#pragma once

#include "engine/depth_engine.h"

// What the tests read of an engine's state beyond its audio, latency and meters.
struct DepthEngineProbe
{
    // Not owned: the engine must outlive the probe.
    const DepthEngine& engine;

    bool isPrepared() const noexcept { return engine.prepared; }
    double internalRate() const noexcept { return engine.internalRate; }
    int maxBlockSize() const noexcept { return engine.maxBlock; }
    bool usesHighRateModel() const noexcept { return engine.useHighRateModel; }
    int preparationCount() const noexcept { return engine.preparationCount; }
    float inputGain() const noexcept { return engine.inputGain.value(); }
    float outputGain() const noexcept { return engine.outputGain.value(); }
    // Chosen by the same flag that usesHighRateModel returns, so the two agree.
    const ModelVariant& activeVariant() const noexcept { return engine.useHighRateModel ? engine.highRate : engine.lowRate; }
    const RateConversion& rateConversion() const noexcept { return engine.conversion; }
    bool lastBlockWasTransition() const noexcept { return engine.transitionInLastBlock; }
};
