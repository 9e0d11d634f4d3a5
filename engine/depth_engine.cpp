#include "engine/depth_engine.h"

#include "engine/gain_stage.h"

#include <cmath>
#include <cstring>

namespace
{
// Samples beyond this (+120 dBFS) are no audio; clamping them keeps every later sum
// finite, so no input can drive the recurrent state to NaN.
constexpr float inputLimit = 1.0e6f;

// A host can hand over a NaN parameter value; it is ignored rather than let into the
// weights or gains, where it would silence the output.
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float sanitised (float v) noexcept
{
    return std::isfinite (v) ? juce::jlimit (-inputLimit, inputLimit, v) : 0.0f;
}

void sanitise (float* const* channels, int numChannels, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = channels[c];

        for (int i = 0; i < n; ++i)
            samples[i] = sanitised (samples[i]);
    }
}

// The input gain and the clamp in one pass from the host's samples (out may be in), the
// gain held; the same products as applyGainStage's.
void takeInput (const float* in, float* out, int n, float gain) noexcept
{
    if (gain == 1.0f)
        for (int i = 0; i < n; ++i)
            out[i] = sanitised (in[i]);
    else
        for (int i = 0; i < n; ++i)
            out[i] = sanitised (in[i] * gain);
}

void publish (MeterLevels& levels, const float* peaks, int numChannels, int bank) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        levels.set (c + bank * numChannels, 20.0f * std::log10 (peaks[c]));
}
} // namespace

DepthEngine::DepthEngine()
    : DepthEngine (model_document::embeddedLowRate(), model_document::embeddedHighRate())
{
}

DepthEngine::DepthEngine (const nlohmann::json& lowRateDocument, const nlohmann::json& highRateDocument)
{
    model_document::loadVariant (lowRate, lowRateDocument);
    model_document::loadVariant (highRate, highRateDocument);
}

void DepthEngine::prepare (double sampleRate, int maxBlockSize, int numInputChannels, int numOutputChannels,
                           const EngineParameters& parameters)
{
    juce::ignoreUnused (numInputChannels);
    ++preparationCount;

    // A rate no converter is designed for leaves the audio untouched, rather than
    // guessing at numbers that are no sample rate.
    prepared = std::isfinite (sampleRate) && sampleRate >= lowestRate && sampleRate <= highestRate;
    if (! prepared)
        return;

    hostRate = sampleRate;
    maxBlock = juce::jlimit (1, largestBlock, maxBlockSize > 0 ? maxBlockSize : 1024);
    channels = juce::jlimit (1, 2, numOutputChannels);

    useHighRateModel = sampleRate > lowRateModelHighestHostRate;
    internalRate = useHighRateModel ? highRateModelRate : lowRateModelRate;
    rampSamples = juce::jmax (1, juce::roundToInt (rampSeconds * hostRate));
    glideSamples = juce::jmax (1, juce::roundToInt (rampSeconds * internalRate));

    conversion.prepare (hostRate, internalRate, channels, maxBlock);
    internal.setSize (channels, conversion.maxInternalSamplesPerBlock());
    internal.clear();
    work.setSize (channels, maxBlock);
    dryDelay.prepare (channels, conversion.latencySamples(), maxBlock);

    auto& variant = active();

    // The kernel is stored in correlation order; the convolution wants it reversed.
    std::vector<float> kernel (variant.inputKernel.rbegin(), variant.inputKernel.rend());
    inputConvolution.prepare (kernel.data(), (int) kernel.size(), channels);

    const EngineParameters defaults;
    previousDepthAmount = finiteOr (depthAmountFor (parameters), depthAmountFor (defaults));
    previousEqAmount = finiteOr (eqAmountFor (parameters), eqAmountFor (defaults));
    variant.network.computeWeights (previousEqAmount, previousDepthAmount);
    variant.cell.prepareCell (channels, conversion.maxInternalSamplesPerBlock());
    variant.cell.setWeights (variant.network.Wih, variant.network.Whh);
    transitionInLastBlock = false;

    inputGain.reset (finiteOr (linearGainFor (parameters.inputGainDb), 1.0f));
    outputGain.reset (finiteOr (linearGainFor (parameters.outputGainDb), 1.0f));
    bypassMix.reset (isBypassed (parameters) ? 1.0f : 0.0f);

    meter.prepare (channels, maxBlock);
    meter.reset();
    meterLevels.resize (2 * channels);
}

void DepthEngine::reset (const EngineParameters& parameters) noexcept
{
    if (! prepared)
        return;

    conversion.reset();
    inputConvolution.reset();
    dryDelay.reset();
    internal.clear();

    for (auto* variant : { &lowRate, &highRate })
        variant->cell.reset();
    transitionInLastBlock = false;

    // As prepare() starts: at the values, not ramping to them.
    const float depthAmount = finiteOr (depthAmountFor (parameters), previousDepthAmount);
    const float eqAmount = finiteOr (eqAmountFor (parameters), previousEqAmount);
    if (! (depthAmount == previousDepthAmount && eqAmount == previousEqAmount))
    {
        auto& variant = active();
        variant.network.computeWeights (eqAmount, depthAmount);
        variant.cell.setWeights (variant.network.Wih, variant.network.Whh);
        previousDepthAmount = depthAmount;
        previousEqAmount = eqAmount;
    }

    inputGain.reset (finiteOr (linearGainFor (parameters.inputGainDb), inputGain.targetValue()));
    outputGain.reset (finiteOr (linearGainFor (parameters.outputGainDb), outputGain.targetValue()));
    bypassMix.reset (isBypassed (parameters) ? 1.0f : 0.0f);

    meter.reset();
    meterLevels.clear();
}

void DepthEngine::takeParameters (const EngineParameters& parameters, bool hostBypassed) noexcept
{
    inputGain.setTarget (finiteOr (linearGainFor (parameters.inputGainDb), inputGain.targetValue()), rampSamples);
    outputGain.setTarget (finiteOr (linearGainFor (parameters.outputGainDb), outputGain.targetValue()), rampSamples);
    bypassMix.setTarget (hostBypassed || isBypassed (parameters) ? 1.0f : 0.0f, rampSamples);

    const float depthAmount = finiteOr (depthAmountFor (parameters), previousDepthAmount);
    const float eqAmount = finiteOr (eqAmountFor (parameters), previousEqAmount);

    // Exact comparison on purpose: any change, however small, glides to the new weights.
    transitionInLastBlock = ! (depthAmount == previousDepthAmount && eqAmount == previousEqAmount);

    if (transitionInLastBlock)
    {
        auto& variant = active();
        variant.network.computeWeights (eqAmount, depthAmount);
        variant.cell.glideTo (variant.network.Wih, variant.network.Whh, glideSamples);
        previousDepthAmount = depthAmount;
        previousEqAmount = eqAmount;
    }
}

void DepthEngine::process (juce::AudioBuffer<float>& buffer, const EngineParameters& parameters,
                           bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int present = buffer.getNumChannels();

    if (! prepared || n <= 0 || present <= 0)
        return;

    takeParameters (parameters, hostBypassed);

    // While fully bypassed the meters keep the last levels they showed.
    const bool metering = bypassMix.isRamping() || bypassMix.value() < 1.0f;
    float inputPeaks[2] {}, outputPeaks[2] {};
    const int ioChannels = juce::jmin (present, channels);

    for (int done = 0; done < n;)
    {
        const int count = juce::jmin (maxBlock, n - done);
        float* io[2] {};
        for (int c = 0; c < ioChannels; ++c)
            io[c] = buffer.getWritePointer (c) + done;

        processChunk (io, ioChannels, count, metering, inputPeaks, outputPeaks);
        done += count;
    }

    if (metering)
    {
        publish (meterLevels, inputPeaks, channels, 0);
        publish (meterLevels, outputPeaks, channels, 1);
    }
}

void DepthEngine::processChunk (float* const* io, int ioChannels, int n, bool metering, float* inputPeaks,
                                float* outputPeaks) noexcept
{
    // A channel the host did not bring reads as a copy of the first, as a mono source
    // would sound in stereo.
    const float* in[2] = { io[0], io[juce::jmin (1, ioChannels - 1)] };
    float* const* x = internal.getArrayOfWritePointers();

    dryDelay.write (in, n);

    // With every channel present, each its own, the host's buffer is the work buffer: no
    // copy in or out.
    const bool inPlace = ioChannels == channels && (channels == 1 || io[0] != io[1]);
    float* const* w = inPlace ? io : work.getArrayOfWritePointers();

    if (inputGain.isRamping())
    {
        if (! inPlace)
            for (int c = 0; c < channels; ++c)
                std::memcpy (w[c], in[c], sizeof (float) * (size_t) n);

        applyGainStage (w, channels, n, inputGain);
        sanitise (w, channels, n);
    }
    else
    {
        for (int c = 0; c < channels; ++c)
            takeInput (in[c], w[c], n, inputGain.value());
    }

    if (metering)
        meter.measure (w, n, 0, inputPeaks);

    const int m = conversion.toInternal (w, n, x);
    inputConvolution.process (x, channels, m);
    active().cell.process (x, m);
    conversion.toHost (x, m, w, n);

    applyGainStage (w, channels, n, outputGain);
    mixBypass (w, n);
    dryDelay.advance (n);

    if (metering)
        meter.measure (w, n, 1, outputPeaks);

    if (! inPlace)
        for (int c = 0; c < ioChannels; ++c)
            std::memcpy (io[c], w[c], sizeof (float) * (size_t) n);
}

void DepthEngine::mixBypass (float* const* w, int n) noexcept
{
    const float* d[2] = { dryDelay.delayed (0), dryDelay.delayed (juce::jmin (1, channels - 1)) };

    if (! bypassMix.isRamping())
    {
        // Steady bypass is the delayed input to the bit.
        if (bypassMix.value() == 1.0f)
            for (int c = 0; c < channels; ++c)
                std::memcpy (w[c], d[c], sizeof (float) * (size_t) n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // The ends of the fade are exact, as the steady states on either side are.
        const float a = bypassMix.next();
        for (int c = 0; c < channels; ++c)
        {
            if (a == 1.0f)
                w[c][i] = d[c][i];
            else if (a != 0.0f)
            {
                // The dry input is only cleaned where it is mixed; steady bypass passes it as it is.
                const float v = std::isfinite (d[c][i]) ? d[c][i] : 0.0f;
                w[c][i] = w[c][i] + a * (v - w[c][i]);
            }
        }
    }
}
