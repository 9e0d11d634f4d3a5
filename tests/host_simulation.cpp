/*
 * Builds plug-in instances in process and handles them as a host would. An Insert owns its
 * instance, sets the bus layout first, then lists the parameters and prepares it to play, so
 * process can be called as soon as the constructor returns. Parameter and bypass calls act on the
 * same objects that process consults. save takes the type and settings from an Insert, and reopen
 * turns them into a new one.
 */
#include "host_simulation.h"

#include <stdexcept>

namespace host_simulation
{
ScanResult scan()
{
    std::unique_ptr<juce::AudioProcessor> temporary (createPluginFilter());
    const auto bypass = host_identity::makeMasterBypass();

    return { temporary->getName(), host_identity::configurations (*temporary),
             host_identity::hostParameters (*temporary, *bypass) };
}

Insert::Insert (const host_identity::Configuration& configuration, double sampleRate, int blockSize)
    : config (configuration),
      instance (createPluginFilter()),
      masterBypass (host_identity::makeMasterBypass())
{
    if (! instance->setBusesLayout (host_identity::layoutFor (*instance, config)))
        throw std::runtime_error ("the plug-in refused a configuration it offered");

    listed = host_identity::hostParameters (*instance, *masterBypass);

    for (auto* parameter : instance->getParameters())
        byHostIndex.push_back (parameter);

    // The host ties its bypass to the processor's own switch if it names one.
    bypassSwitch = instance->getBypassParameter();

    if (bypassSwitch == nullptr)
        bypassSwitch = masterBypass.get();

    // One more listed parameter than the processor has means the host added its bypass at the end:
    // with seven own and eight listed, index 7 reaches bypassSwitch.
    if (byHostIndex.size() < listed.size())
        byHostIndex.push_back (bypassSwitch);

    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
}

Insert::~Insert()
{
    instance->releaseResources();
}

void Insert::setParameter (int hostIndex, float normalised)
{
    // at() throws std::out_of_range for a bad index; a negative one becomes a huge size_t and
    // throws too.
    byHostIndex.at ((size_t) hostIndex)->setValueNotifyingHost (normalised);
}

float Insert::getParameter (int hostIndex) const
{
    return byHostIndex.at ((size_t) hostIndex)->getValue();
}

void Insert::setHostBypass (bool engaged)
{
    bypassSwitch->setValueNotifyingHost (engaged ? 1.0f : 0.0f);
}

bool Insert::isHostBypassed() const
{
    return bypassSwitch->getValue() >= 0.5f;
}

void Insert::process (juce::AudioBuffer<float>& buffer)
{
    // The buffer is a reused member, so events left by the previous block must not reach this one.
    midi.clear();

    if (isHostBypassed())
        instance->processBlockBypassed (buffer, midi);
    else
        instance->processBlock (buffer, midi);
}

Project save (Insert& insert)
{
    return { insert.configuration().realtimeType, host_identity::saveSettings (insert.processor()) };
}

std::unique_ptr<Insert> reopen (const Project& project, double sampleRate, int blockSize)
{
    // The loop keeps the whole temporary ScanResult alive, so configuration stays valid
    // throughout.
    for (const auto& configuration : scan().configurations)
    {
        if (configuration.realtimeType == project.componentType)
        {
            auto insert = std::make_unique<Insert> (configuration, sampleRate, blockSize);
            host_identity::restoreSettings (insert->processor(), project.settings);
            return insert;
        }
    }

    return nullptr;
}
} // namespace host_simulation
