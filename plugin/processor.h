#pragma once

#include "engine/engine_parameters.h"
#include "engine/metering.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

class DepthEngine;

// The plug-in instance the host creates for every insert. It owns the parameters and
// their state tree and maps the parameter values onto the depth engine once per block.
// The engine is held by pointer, so that this header, and the editor that includes it,
// need none of the engine's model types and their libraries.
class VelariAudioProcessor : public juce::AudioProcessor
{
public:
    VelariAudioProcessor();
    ~VelariAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // A host's transport stop, jump or loop: the stream starts afresh, without allocating.
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The true-peak levels for the editor's meters: input bank, then output bank.
    const MeterLevels& getMeterLevels() const noexcept;

    // The current parameter values, read once from their atomic handles.
    EngineParameters readParameters() const noexcept;

    const DepthEngine& getEngine() const noexcept { return *engine; }

    juce::AudioProcessorValueTreeState valueTreeState;

private:
    std::atomic<float>* depthValue = nullptr;
    std::atomic<float>* depthEqValue = nullptr;
    std::atomic<float>* inputGainValue = nullptr;
    std::atomic<float>* outputGainValue = nullptr;
    std::atomic<float>* depthEqSwitchValue = nullptr;
    std::atomic<float>* ioLinkSwitchValue = nullptr; // the editor's; the audio path never reads it
    std::atomic<float>* bypassValue = nullptr;

    const std::unique_ptr<DepthEngine> engine; // created with the processor, never replaced

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelariAudioProcessor)
};
