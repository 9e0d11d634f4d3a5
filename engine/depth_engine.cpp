#include "engine/depth_engine.h"

#include "engine/gain_stage.h"

#include <cmath>

namespace
{
// Samples beyond this (+120 dBFS) are no audio; clamping them keeps every later sum
// finite, so no input can drive the recurrent state to NaN.
constexpr float inputLimit = 1.0e6f;

// A host can hand over a NaN parameter value; it is ignored rather than let into the
// weights or gains, where it would silence the output until the next preparation.
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

float linearGainFor (float decibels)
{
    return std::pow (10.0f, (float) ((double) decibels / 20.0));
}

DepthEngine::DepthEngine()
    : DepthEngine (model_document::embeddedLowRate(), model_document::embeddedHighRate())
{
}

DepthEngine::DepthEngine (const nlohmann::json& lowRateDocument, const nlohmann::json& highRateDocument)
{
    model_document::loadVariant (lowRate, lowRateDocument);
    model_document::loadVariant (highRate, highRateDocument);
}

void DepthEngine::setPreviousValues (const EngineParameters& parameters) noexcept
{
    const EngineParameters defaults;
    previousInputGain = finiteOr (linearGainFor (parameters.inputGainDb), 1.0f);
    previousOutputGain = finiteOr (linearGainFor (parameters.outputGainDb), 1.0f);
    previousDepthAmount = finiteOr (depthAmountFor (parameters), depthAmountFor (defaults));
    previousEqAmount = finiteOr (eqAmountFor (parameters), eqAmountFor (defaults));
}

void DepthEngine::prepare (double sampleRate, int blockSize, int numInputChannels, int numOutputChannels,
                           const EngineParameters& parameters)
{
    ++preparationCount;
    hostRate = sampleRate;
    lastBlockSize = blockSize;
    inputChannels = juce::jlimit (1, 2, numInputChannels);
    outputChannels = juce::jlimit (1, 2, numOutputChannels);

    useHighRateModel = sampleRate > 48000.0;
    internalRate = useHighRateModel ? 192000.0 : 96000.0;
    internalBlockSize = juce::jmax (0, (int) std::ceil ((double) blockSize * internalRate / sampleRate));

    internalBuffer.setSize (inputChannels, internalBlockSize);
    internalBuffer.clear();

    // Scratch space only: positions and histories carry over from the last block.
    for (auto& r : upsamplers)
        r.prepare (blockSize, internalBlockSize);
    for (auto& r : downsamplers)
        r.prepare (internalBlockSize, blockSize);

    auto& variant = active();

    // The kernel is stored in correlation order; the convolution wants it reversed.
    std::vector<float> kernel (variant.inputKernel.rbegin(), variant.inputKernel.rend());
    inputConvolution.prepare (kernel.data(), (int) kernel.size(), outputChannels);

    transitionInLastBlock = false;
    setPreviousValues (parameters);
    variant.cell.prepareCell (inputChannels, internalBlockSize);
    variant.network.computeWeights (previousEqAmount, previousDepthAmount);
    previousIh = variant.network.Wih;
    previousHh = variant.network.Whh;

    const auto taps = AntiAliasFilter::designTaps (sampleRate, internalRate);
    antiAliasCoefficients->coefficients = juce::Array<float> (taps.data(), (int) taps.size());

    for (auto& filter : antiAliasFilters)
        filter.prepare (taps, internalBlockSize);

    meter.prepare (outputChannels, blockSize);
    meterLevels.resize (2 * outputChannels);
}

void DepthEngine::sanitise (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            const float v = samples[i];
            samples[i] = std::isfinite (v) ? juce::jlimit (-inputLimit, inputLimit, v) : 0.0f;
        }
    }
}

void DepthEngine::process (juce::AudioBuffer<float>& buffer, const EngineParameters& parameters) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();

    if (n <= 0 || isBypassed (parameters))
        return;

    if (n != lastBlockSize)
        prepare (hostRate, n, inputChannels, outputChannels, parameters);

    const int channels = juce::jmin (outputChannels, buffer.getNumChannels());
    auto& variant = active();

    const float depthAmount = finiteOr (depthAmountFor (parameters), previousDepthAmount);
    const float eqAmount = finiteOr (eqAmountFor (parameters), previousEqAmount);

    // Exact comparison on purpose: any change, however small, glides to the new weights.
    transitionInLastBlock = ! (depthAmount == previousDepthAmount && eqAmount == previousEqAmount);

    if (transitionInLastBlock)
    {
        previousIh = variant.network.Wih;
        previousHh = variant.network.Whh;
        variant.network.computeWeights (eqAmount, depthAmount);
        previousDepthAmount = depthAmount;
        previousEqAmount = eqAmount;
    }

    applyGainStage (buffer, n, previousInputGain, finiteOr (linearGainFor (parameters.inputGainDb), previousInputGain));
    sanitise (buffer, channels, n);
    meter.updateMeterLevels (buffer, n, 0, meterLevels);

    const double upRatio = (double) n / (double) internalBlockSize;

    for (int c = 0; c < channels; ++c)
        upsamplers[(size_t) c].process (upRatio, buffer.getReadPointer (c), internalBuffer.getWritePointer (c),
                                        internalBlockSize, n);

    // A mono layout leaves the second internal channel to the cell, which feeds it the
    // first; nothing reads it uninitialised.
    auto* const* internal = internalBuffer.getArrayOfWritePointers();
    inputConvolution.process (internal, channels, internalBlockSize);

    if (transitionInLastBlock)
        variant.cell.processBlockTransition (internal, previousIh, variant.network.Wih, previousHh, variant.network.Whh);
    else
        variant.cell.processBlockFixed (internal, variant.network.Wih, variant.network.Whh);

    downsampleToHost (buffer, n);

    applyGainStage (buffer, n, previousOutputGain, finiteOr (linearGainFor (parameters.outputGainDb), previousOutputGain));
    meter.updateMeterLevels (buffer, n, 1, meterLevels);
}

void DepthEngine::downsampleToHost (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const int channels = juce::jmin (outputChannels, buffer.getNumChannels());

    if (internalBlockSize > n)
    {
        for (int c = 0; c < channels; ++c)
            antiAliasFilters[(size_t) c].process (internalBuffer.getWritePointer (c), internalBlockSize);
    }

    const double downRatio = (double) internalBlockSize / (double) n;

    for (int c = 0; c < channels; ++c)
        downsamplers[(size_t) c].process (downRatio, internalBuffer.getReadPointer (c), buffer.getWritePointer (c),
                                          n, internalBlockSize);
}
