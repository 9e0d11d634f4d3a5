/*
 * Joins the parameter tree to the engine that makes the sound. Preparing, resetting and processing
 * each copy the tree's current values into an EngineParameters and hand it to the engine, so the
 * engine is not called from the tree's side. Saving and restoring go through the same tree, and a
 * restored value is heard by way of the next copy.
 */
#include "plugin/processor.h"

#include "editor/editor.h"
#include "engine/depth_engine.h"
#include "plugin/channel_layout.h"
#include "plugin/formats/host_limits.h"
#include "plugin/parameters.h"
#include "plugin/state.h"

// The format entries bound a host's block to what the engine takes at once.
static_assert (host_limits::largestBlock == DepthEngine::largestBlock);

// Starts as stereo in and out; the mono LV2 plug-in narrows the buses after construction and then
// prepares again.
VelariAudioProcessor::VelariAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "APVT", createParameterLayout()),
      engine (std::make_unique<DepthEngine>())
{
    using namespace parameter_ids;

    // Looked up by name once, so that a block costs only atomic loads. The tree owns the values,
    // and an identifier missing from createParameterLayout() would give a null pointer here that
    // readParameters() would dereference.
    depthValue = valueTreeState.getRawParameterValue (depth);
    depthEqValue = valueTreeState.getRawParameterValue (depthEq);
    inputGainValue = valueTreeState.getRawParameterValue (inputGain);
    outputGainValue = valueTreeState.getRawParameterValue (outputGain);
    depthEqSwitchValue = valueTreeState.getRawParameterValue (depthEqSwitch);
    ioLinkSwitchValue = valueTreeState.getRawParameterValue (ioLinkSwitch);
    bypassValue = valueTreeState.getRawParameterValue (bypass);
}

VelariAudioProcessor::~VelariAudioProcessor() = default;

const juce::String VelariAudioProcessor::getName() const
{
    return "The Brummel";
}

const MeterLevels& VelariAudioProcessor::getMeterLevels() const noexcept
{
    return engine->getMeterLevels();
}

EngineParameters VelariAudioProcessor::readParameters() const noexcept
{
    // Each load is atomic but the set is not: a change made meanwhile may show in one field and
    // not yet in another. Switches are passed on as floats too.
    EngineParameters p;
    p.inputGainDb = inputGainValue->load();
    p.outputGainDb = outputGainValue->load();
    p.depth = depthValue->load();
    p.depthEq = depthEqValue->load();
    p.depthEqSwitch = depthEqSwitchValue->load();
    p.bypass = bypassValue->load();
    return p;
}

void VelariAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The channel counts are those of the current bus layout, so a layout change needs another
    // call. The latency is read after the engine is prepared.
    engine->prepare (sampleRate, maximumExpectedSamplesPerBlock, getTotalNumInputChannels(),
                     getTotalNumOutputChannels(), readParameters());
    // Hosts compensate only what they are told; the engine's delay is a whole number of samples.
    setLatencySamples (engine->getLatencySamples());
}

void VelariAudioProcessor::releaseResources()
{
}

void VelariAudioProcessor::reset()
{
    engine->reset (readParameters());
}

void VelariAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    channel_layout::prepareBlock (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels());
    engine->process (buffer, readParameters());
}

void VelariAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    channel_layout::prepareBlock (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels());
    // The host's bypass keeps time with the processed sound and fades as "Bypass" does.
    engine->process (buffer, readParameters(), true);
}

double VelariAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VelariAudioProcessor::acceptsMidi() const { return false; }
bool VelariAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* VelariAudioProcessor::createEditor()
{
    return new VelariAudioProcessorEditor (*this, valueTreeState);
}

bool VelariAudioProcessor::hasEditor() const { return true; }

// The LV2 restore ignores the saved program because there is only this one.
int VelariAudioProcessor::getNumPrograms() { return 1; }
int VelariAudioProcessor::getCurrentProgram() { return 0; }
void VelariAudioProcessor::setCurrentProgram (int) {}
const juce::String VelariAudioProcessor::getProgramName (int) { return "Default"; }
void VelariAudioProcessor::changeProgramName (int, const juce::String&) {}

void VelariAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    plugin_state::write (valueTreeState, destData);
}

void VelariAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Returns nothing, so a refused block cannot be reported from here; the LV2 restore asks
    // plugin_state::isTaken() beforehand for that reason.
    plugin_state::restore (valueTreeState, data, sizeInBytes);
}

bool VelariAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Also decides whether the mono LV2 plug-in can be made: its instantiation fails if mono in
    // and out is refused.
    return channel_layout::isSupported (layouts, wrapperType);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The LV2 entry casts the result to VelariAudioProcessor and gives the host no instance if
    // that fails.
    return new VelariAudioProcessor();
}
