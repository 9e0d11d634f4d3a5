// Speed of the audio path, as multiples of real time ("x_realtime": seconds of audio
// processed per second of CPU) so that figures from one run compare with each other.
// Every loop runs under the engine's denormal guard, as the engine does: the cell fed its
// own output decays into denormals otherwise, and measures those instead of itself.

#include "engine/cell.h"
#include "engine/depth_engine.h"
#include "engine/convolution/input_convolution.h"
#include "engine/simd/kernel_dispatch.h"
#include "engine/rate/rate_conversion.h"
#include "engine/metering.h"
#include "plugin/processor.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>

namespace
{
void fillNoise (juce::AudioBuffer<float>& b, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> d (0.0f, 0.1f);
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, d (rng));
}

void reportRealTime (benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["x_realtime"] = benchmark::Counter (audioSecondsPerIteration * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}

void processBlock (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    static VelariAudioProcessor processor;
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> source (2, block), buffer (2, block);
    fillNoise (source, 1);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state, block / rate);
}
BENCHMARK (processBlock)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 44100, 512 })
    ->Args ({ 48000, 512 })
    ->Args ({ 96000, 512 })
    ->Args ({ 192000, 512 })
    ->Args ({ 48000, 64 })
    ->Args ({ 48000, 2048 });

// A Depth sweep: every block glides to new weights.
void processBlockWhileSweeping (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const double rate = 48000.0;
    const int block = 512;
    static DepthEngine engine;
    EngineParameters p;
    engine.prepare (rate, block, 2, 2, p);

    juce::AudioBuffer<float> source (2, block), buffer (2, block);
    fillNoise (source, 2);
    int step = 0;

    for (auto _ : state)
    {
        p.depth = -15.0f + (float) (step++ % 300) * 0.1f;
        buffer.makeCopyOf (source, true);
        engine.process (buffer, p);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state, block / rate);
}
BENCHMARK (processBlockWhileSweeping);

// The recurrent cell alone, per internal sample (the low-rate model, 96 kHz internal rate).
void cellSteps (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const bool glide = state.range (0) != 0;
    const int n = 1024;
    ModelVariant v;
    model_document::loadVariant (v, model_document::embeddedLowRate());
    v.network.computeWeights (0.4f, 0.2f);
    const Eigen::MatrixXf ih = v.network.Wih, hh = v.network.Whh;
    v.network.computeWeights (0.6f, -0.5f);

    juce::AudioBuffer<float> source (2, n), buffer (2, n);
    fillNoise (source, 3);
    v.cell.prepareCell (2, n);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        if (glide)
            v.cell.processBlockTransition (buffer.getArrayOfWritePointers(), ih, v.network.Wih, hh, v.network.Whh);
        else
            v.cell.processBlockFixed (buffer.getArrayOfWritePointers(), v.network.Wih, v.network.Whh);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * n);
    reportRealTime (state, n / 96000.0);
}
BENCHMARK (cellSteps)->ArgName ("glide")->Arg (0)->Arg (1);

void inputConvolution (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = (int) state.range (0);
    std::vector<float> kernel (2048);
    std::mt19937 rng (4);
    std::normal_distribution<float> d (0.0f, 0.02f);
    for (auto& k : kernel)
        k = d (rng);

    InputConvolution conv;
    conv.prepare (kernel.data(), 2048, 2);
    juce::AudioBuffer<float> buffer (2, n);
    fillNoise (buffer, 5);

    for (auto _ : state)
    {
        conv.process (buffer.getArrayOfWritePointers(), 2, n);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state, n / 96000.0);
}
BENCHMARK (inputConvolution)->ArgName ("block")->Arg (1024)->Arg (1115)->Arg (128);

// Both banks of a stereo meter for one 512-sample block at 48 kHz.
void meters (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = 512;
    TruePeakMeter meter;
    MeterLevels levels;
    meter.prepare (2, n);
    levels.resize (4);
    juce::AudioBuffer<float> buffer (2, n);
    fillNoise (buffer, 7);

    for (auto _ : state)
    {
        meter.updateMeterLevels (buffer, n, 0, levels);
        meter.updateMeterLevels (buffer, n, 1, levels);
        benchmark::DoNotOptimize (levels[3]);
    }

    reportRealTime (state, n / 48000.0);
}
BENCHMARK (meters);
// The conversion from the host rate to the internal rate and back, one 512-sample stereo
// block at a time, with nothing in between.
void rateConversion (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const double hostRate = (double) state.range (0);
    const double internalRate = hostRate > DepthEngine::lowRateModelHighestHostRate ? DepthEngine::highRateModelRate
                                                                                    : DepthEngine::lowRateModelRate;
    const int n = 512;
    RateConversion conversion;
    conversion.prepare (hostRate, internalRate, 2, n);
    juce::AudioBuffer<float> host (2, n), internal (2, conversion.maxInternalSamplesPerBlock());
    fillNoise (host, 8);

    for (auto _ : state)
    {
        const int m = conversion.toInternal (host.getArrayOfReadPointers(), n, internal.getArrayOfWritePointers());
        conversion.toHost (internal.getArrayOfReadPointers(), m, host.getArrayOfWritePointers(), n);
        benchmark::DoNotOptimize (host.getReadPointer (0));
    }

    reportRealTime (state, n / hostRate);
}
BENCHMARK (rateConversion)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000);
} // namespace

// The run's header names the copy of the loops it measured.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::AddCustomContext ("kernels", kernel_dispatch::avx512Active() ? "avx512" : kernel_dispatch::avx2Active() ? "avx2"
                                                                                                                       : "baseline");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
