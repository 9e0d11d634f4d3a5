// Where the time of one host block goes: each stage of DepthEngine::process alone, with
// the block sizes it sees at each host rate (stereo, 512-sample host blocks), and the whole
// plug-in at 512 and 64-sample blocks. Uses only the stages' public interfaces, so the
// same file measures an older build of the engine side by side (bench/compare.py).
// Every loop runs under the engine's denormal guard and feeds fresh input each iteration.

#include "engine/depth_engine.h"
#include "engine/convolution/input_convolution.h"
#include "engine/metering.h"
#include "engine/model/model_document.h"
#include "engine/rate/rate_conversion.h"
#include "plugin/processor.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace
{
// Every stage but the whole plug-in is prepared, fed and reported with this one length, so the
// figures of the stages at one rate stand for the same stretch of audio.
constexpr int hostBlock = 512;

// A host rate equal to the threshold still takes the low-rate model. stageInputConvolution and
// stageCell repeat this comparison to pick the model they load, and the two must agree, or a model
// would be timed with the block sizes of the other's rate.
double internalRateFor (double hostRate)
{
    return hostRate > DepthEngine::lowRateModelHighestHostRate ? DepthEngine::highRateModelRate
                                                               : DepthEngine::lowRateModelRate;
}

// The fixed seed gives the same samples on each run. One generator runs on through the channels,
// so left and right differ.
juce::AudioBuffer<float> noise (int channels, int n, unsigned seed)
{
    juce::AudioBuffer<float> b (channels, n);
    std::mt19937 rng (seed);
    std::normal_distribution<float> d (0.0f, 0.1f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, d (rng));
    return b;
}

// Seconds of host audio one iteration stands for.
void reportRealTime (benchmark::State& state, double hostRate, int block)
{
    // kIsRate divides the total by the elapsed CPU time. At 48 kHz a 512-sample block is 10.67 ms,
    // so 1000 iterations stand for 10.67 s, and if they take 0.1 s the counter shows about 107.
    state.counters["x_realtime"] = benchmark::Counter (block / hostRate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}

// The internal block sizes 512-sample host blocks make at this rate, in stream order
// (at 44.1 kHz they alternate between 1114 and 1115).
std::vector<int> internalBlocks (double hostRate)
{
    // The sizes come from running the real converter, not from a formula, because the converter
    // carries a fraction from block to block: 512 samples at 44.1 kHz make 1114.56 at 96 kHz,
    // which no single block can hold.
    RateConversion conversion;
    conversion.prepare (hostRate, internalRateFor (hostRate), 2, hostBlock);
    juce::AudioBuffer<float> host = noise (2, hostBlock, 1), internal (2, conversion.maxInternalSamplesPerBlock());
    std::vector<int> sizes;
    for (int k = 0; k < 256; ++k)
        sizes.push_back (conversion.toInternal (host.getArrayOfReadPointers(), hostBlock, internal.getArrayOfWritePointers()));
    // Of the 256 sizes 248 remain. Callers take an index modulo this count, so the list must never
    // become empty.
    sizes.erase (sizes.begin(), sizes.begin() + 8); // past the start-up
    return sizes;
}

// Times toInternal alone. The converter lives across the iterations, so its block sizes vary here
// as they do in a stream.
void stageWayIn (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const double rate = (double) state.range (0);
    RateConversion conversion;
    conversion.prepare (rate, internalRateFor (rate), 2, hostBlock);
    const auto host = noise (2, hostBlock, 2);
    juce::AudioBuffer<float> internal (2, conversion.maxInternalSamplesPerBlock());

    for (auto _ : state)
        benchmark::DoNotOptimize (conversion.toInternal (host.getArrayOfReadPointers(), hostBlock, internal.getArrayOfWritePointers()));

    reportRealTime (state, rate, hostBlock);
}

// Times the way in and the way back together; the time of stageWayIn taken from this one leaves
// about the cost of toHost.
void stageRoundTrip (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const double rate = (double) state.range (0);
    RateConversion conversion;
    conversion.prepare (rate, internalRateFor (rate), 2, hostBlock);
    // The input stays apart from the buffer toHost writes, so that no iteration converts the
    // result of the one before.
    const auto source = noise (2, hostBlock, 3);
    juce::AudioBuffer<float> host (2, hostBlock), internal (2, conversion.maxInternalSamplesPerBlock());

    for (auto _ : state)
    {
        // The count changes from call to call, so toHost has to be given the one just returned and
        // not a fixed size.
        const int m = conversion.toInternal (source.getArrayOfReadPointers(), hostBlock, internal.getArrayOfWritePointers());
        conversion.toHost (internal.getArrayOfReadPointers(), m, host.getArrayOfWritePointers(), hostBlock);
        benchmark::DoNotOptimize (host.getReadPointer (0));
    }

    reportRealTime (state, rate, hostBlock);
}

// Times the convolution with the kernel of the model that serves this host rate, over the internal
// block sizes internalBlocks recorded beforehand, outside the timed loop.
void stageInputConvolution (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const double rate = (double) state.range (0);
    ModelVariant variant;
    model_document::loadVariant (variant, rate > DepthEngine::lowRateModelHighestHostRate ? model_document::embeddedHighRate()
                                                                                          : model_document::embeddedLowRate());
    // The model's kernel is handed over back to front: values a, b, c arrive as c, b, a.
    std::vector<float> kernel (variant.inputKernel.rbegin(), variant.inputKernel.rend());
    InputConvolution convolution;
    convolution.prepare (kernel.data(), (int) kernel.size(), 2);

    const auto sizes = internalBlocks (rate);
    // 2 * 512 * 8 is 8192 samples a channel, 16 times the host block. The largest recorded size
    // must fit in it, since the copy below does not check; at 44.1 kHz that is 1115.
    const auto source = noise (2, 2 * hostBlock * 8, 4);
    juce::AudioBuffer<float> buffer (2, source.getNumSamples());
    size_t k = 0;

    for (auto _ : state)
    {
        const int m = sizes[k++ % sizes.size()];
        // The convolution works in place, so without a fresh copy it would filter its own output
        // again and again. The copy is part of the measured time.
        for (int c = 0; c < 2; ++c)
            std::copy (source.getReadPointer (c), source.getReadPointer (c) + m, buffer.getWritePointer (c));
        convolution.process (buffer.getArrayOfWritePointers(), 2, m);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state, rate, hostBlock);
}

// Times the cell with weights that stay fixed for the whole run, so the cost of gliding to new
// ones is not in this figure.
void stageCell (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const double rate = (double) state.range (0);
    ModelVariant variant;
    model_document::loadVariant (variant, rate > DepthEngine::lowRateModelHighestHostRate ? model_document::embeddedHighRate()
                                                                                          : model_document::embeddedLowRate());
    // This fills Wih and Whh, so it has to come before setWeights takes them.
    variant.network.computeWeights (defaultEqAmount, 0.3f);
    const auto sizes = internalBlocks (rate);
    // Prepared for the full 8192 samples of the buffer below, so that each recorded block size
    // fits.
    variant.cell.prepareCell (2, 2 * hostBlock * 8);
    variant.cell.setWeights (variant.network.Wih, variant.network.Whh);

    const auto source = noise (2, 2 * hostBlock * 8, 5);
    juce::AudioBuffer<float> buffer (2, source.getNumSamples());
    size_t k = 0;

    for (auto _ : state)
    {
        const int m = sizes[k++ % sizes.size()];
        for (int c = 0; c < 2; ++c)
            std::copy (source.getReadPointer (c), source.getReadPointer (c) + m, buffer.getWritePointer (c));
        variant.cell.process (buffer.getArrayOfWritePointers(), m);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state, rate, hostBlock);
}

// Both banks, as the engine meters its input and its output.
void stageMeters (benchmark::State& state)
{
    // The meter is prepared without a rate, so the rate enters only the report: the work per block
    // is the same, and x_realtime at 96 kHz comes out near half of that at 48 kHz.
    const juce::ScopedNoDenormals noDenormals;
    const double rate = (double) state.range (0);
    TruePeakMeter meter;
    meter.prepare (2, hostBlock);
    const auto block = noise (2, hostBlock, 6);

    for (auto _ : state)
    {
        float peaks[2] {};
        meter.measure (block.getArrayOfReadPointers(), hostBlock, 0, peaks);
        meter.measure (block.getArrayOfReadPointers(), hostBlock, 1, peaks);
        benchmark::DoNotOptimize (peaks[1]);
    }

    reportRealTime (state, rate, hostBlock);
}

// The whole plug-in, through the processor as a host calls it.
void wholePlugin (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    // Built once and kept for all the rate and block pairs, which leaves construction out of the
    // figures; prepareToPlay sets it up anew for each pair before the first block.
    static VelariAudioProcessor processor;
    processor.prepareToPlay (rate, block);

    const auto source = noise (2, block, 7);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // processBlock overwrites the buffer, so each iteration starts again from the same noise.
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state, rate, block);
}
} // namespace

// The stages share one list of rates, so that their times can be set side by side at each rate.
BENCHMARK (stageWayIn)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (stageRoundTrip)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (stageInputConvolution)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (stageCell)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (stageMeters)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
// The product of four rates and two block sizes gives eight runs.
BENCHMARK (wholePlugin)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 44100, 48000, 96000, 192000 }, { 512, 64 } });
