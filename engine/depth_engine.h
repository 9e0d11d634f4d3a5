#pragma once

#include "engine/delay_line.h"
#include "engine/engine_parameters.h"
#include "engine/convolution/input_convolution.h"
#include "engine/linear_ramp.h"
#include "engine/metering.h"
#include "engine/model/model_document.h"
#include "engine/rate/rate_conversion.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The whole audio path of one plug-in instance: gains, conversion to the internal rate,
// the input convolution, the conditioned recurrent cell, the return to the host rate,
// bypass and the true-peak meters. It knows nothing of the plug-in wrapper; the
// processor only hands it parameter values.
//
// The audio is one stream: every stage carries its state from sample to sample, and
// parameter changes take effect at the sample where the host's block starts, so the
// output does not depend on how the host cuts the stream into blocks. The output is the
// input's processed sound delayed by a whole number of samples, getLatencySamples().
class DepthEngine
{
public:
    // The low-rate model runs at 96 kHz for host rates up to 48 kHz, the high-rate model
    // at 192 kHz for those above.
    static constexpr double lowRateModelHighestHostRate = 48000.0;
    static constexpr double lowRateModelRate = 96000.0;
    static constexpr double highRateModelRate = 192000.0;
    // Host rates the engine converts from and to; at others it leaves the audio alone.
    static constexpr double lowestRate = 8000.0;
    static constexpr double highestRate = 384000.0;
    // The most prepare() sizes for, whatever the host announces. A block larger than the
    // prepared maximum is processed in pieces of that maximum.
    static constexpr int largestBlock = 16384;
    // How long a gain, the weights or the bypass take to reach a new setting.
    static constexpr double rampSeconds = 0.01;

    // Loads both embedded models.
    DepthEngine();
    DepthEngine (const nlohmann::json& lowRateDocument, const nlohmann::json& highRateDocument);

    // Sizes everything for a host rate and the largest block the host will send; allocates.
    // Starts the stream afresh from the current parameter values, so the first block
    // neither ramps nor glides.
    void prepare (double sampleRate, int maxBlockSize, int numInputChannels, int numOutputChannels,
                  const EngineParameters& parameters);

    // Back to the start of a stream, as a fresh instance prepared alike with these
    // parameters would be: every history empty, the gains, the bypass and the weights
    // settled at the parameters' values (a knob moved while the transport stood does not
    // glide), the meters at silence. For a host's transport stop or jump; allocates
    // nothing, so any thread may call it while no block is being processed.
    void reset (const EngineParameters& parameters) noexcept;

    // Processes one host block of any size in place, the channels present. hostBypassed
    // is the host's own bypass, which fades to the delayed input as "Bypass" does.
    void process (juce::AudioBuffer<float>& buffer, const EngineParameters& parameters,
                  bool hostBypassed = false) noexcept;

    const MeterLevels& getMeterLevels() const noexcept { return meterLevels; }
    int getLatencySamples() const noexcept { return prepared ? conversion.latencySamples() : 0; }

private:
    // The tests' view of the state behind the audio (tests/depth_engine_probe.h).
    friend struct DepthEngineProbe;

    ModelVariant& active() noexcept { return useHighRateModel ? highRate : lowRate; }
    void takeParameters (const EngineParameters& parameters, bool hostBypassed) noexcept;
    void processChunk (float* const* io, int ioChannels, int n, bool metering, float* inputPeaks,
                       float* outputPeaks) noexcept;
    void mixBypass (float* const* w, int n) noexcept;

    ModelVariant lowRate;
    ModelVariant highRate;
    bool useHighRateModel = false;

    bool prepared = false;
    int channels = 2;
    int maxBlock = 0;
    double hostRate = 48000.0;
    double internalRate = lowRateModelRate;
    int preparationCount = 0;
    int rampSamples = 1;
    int glideSamples = 1;

    LinearRamp inputGain;
    LinearRamp outputGain;
    LinearRamp bypassMix; // 0: processed, 1: the delayed input
    float previousDepthAmount = 0.0f;
    float previousEqAmount = defaultEqAmount;
    bool transitionInLastBlock = false;

    RateConversion conversion;
    InputConvolution inputConvolution;
    DelayLine dryDelay;
    juce::AudioBuffer<float> work;     // host rate: the processed path, when the host brings fewer channels
    juce::AudioBuffer<float> internal; // internal rate

    TruePeakMeter meter;
    MeterLevels meterLevels;
};
