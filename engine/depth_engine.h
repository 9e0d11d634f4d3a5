#pragma once

#include "engine/anti_alias_filter.h"
#include "engine/engine_parameters.h"
#include "engine/input_convolution.h"
#include "engine/lagrange_resampler.h"
#include "engine/metering.h"
#include "engine/model_document.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// The whole audio path of one plug-in instance: gains, resampling to the internal rate,
// the input convolution, the conditioned recurrent cell, the return to the host rate
// and the true-peak meters. It knows nothing of the plug-in wrapper; the processor only
// hands it parameter values.
class DepthEngine
{
public:
    // Loads both embedded models.
    DepthEngine();
    DepthEngine (const nlohmann::json& lowRateDocument, const nlohmann::json& highRateDocument);

    // Sizes everything for a host rate and block size; allocates. Zeroes the recurrent
    // state and takes the current parameter values as the starting point of the gains
    // and weights, so the first block neither ramps nor glides.
    void prepare (double sampleRate, int blockSize, int numInputChannels, int numOutputChannels,
                  const EngineParameters& parameters);

    // Processes one host block in place. A block whose size differs from the prepared
    // one re-runs preparation first.
    void process (juce::AudioBuffer<float>& buffer, const EngineParameters& parameters) noexcept;

    const MeterLevels& getMeterLevels() const noexcept { return meterLevels; }

    // Read-only views for tests, benchmarks and tools.
    double getInternalRate() const noexcept { return internalRate; }
    int getLastBlockSize() const noexcept { return lastBlockSize; }
    int getInternalBlockSize() const noexcept { return internalBlockSize; }
    bool usesHighRateModel() const noexcept { return useHighRateModel; }
    bool filtersBeforeDownsampling() const noexcept { return internalBlockSize > lastBlockSize; }
    int getPreparationCount() const noexcept { return preparationCount; }
    float getPreviousInputGain() const noexcept { return previousInputGain; }
    float getPreviousOutputGain() const noexcept { return previousOutputGain; }
    const ModelVariant& activeVariant() const noexcept { return useHighRateModel ? highRate : lowRate; }
    const juce::dsp::FIR::Coefficients<float>& getAntiAliasCoefficients() const noexcept { return *antiAliasCoefficients; }
    bool lastBlockWasTransition() const noexcept { return transitionInLastBlock; }

private:
    ModelVariant& active() noexcept { return useHighRateModel ? highRate : lowRate; }
    void setPreviousValues (const EngineParameters& parameters) noexcept;
    void downsampleToHost (juce::AudioBuffer<float>& buffer, int n) noexcept;
    static void sanitise (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept;

    ModelVariant lowRate;
    ModelVariant highRate;
    bool useHighRateModel = false;

    int lastBlockSize = 0;
    int inputChannels = 2;
    int outputChannels = 2;
    double hostRate = 48000.0;
    double internalRate = 96000.0;
    int internalBlockSize = 0;
    int preparationCount = 0;

    float previousInputGain = 1.0f;
    float previousOutputGain = 1.0f;
    float previousDepthAmount = 0.0f;
    float previousEqAmount = 0.2f;
    Eigen::MatrixXf previousIh;
    Eigen::MatrixXf previousHh;
    bool transitionInLastBlock = false;

    InputConvolution inputConvolution;

    std::array<LagrangeResampler, 2> upsamplers;
    std::array<LagrangeResampler, 2> downsamplers;
    juce::AudioBuffer<float> internalBuffer;

    juce::dsp::FIR::Coefficients<float>::Ptr antiAliasCoefficients { new juce::dsp::FIR::Coefficients<float> (1) };
    std::array<AntiAliasFilter, 2> antiAliasFilters;

    TruePeakMeter meter;
    MeterLevels meterLevels;
};
