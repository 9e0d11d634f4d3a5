#pragma once

// What the UI reaches of the plug-in instance the host shares with it (through
// instance-access): no more than the framework's instance, behind which the framework's
// UI finds the processor, and the parameters' ports.

#include "lv2/core/lv2.h"

#include <cstddef>
#include <cstdint>

namespace lv2_entry
{
class UiLink
{
public:
    virtual LV2_Handle frameworkInstance() const noexcept = 0;

    // The host's port index of the first parameter; the others follow it.
    virtual uint32_t firstParameterPort() const noexcept = 0;
    virtual size_t parameterCount() const noexcept = 0;

    // A parameter's plain value, NaN if there is none at index.
    virtual float parameterValue (size_t index) const noexcept = 0;

    // The editor's change, which the UI is writing to the host's port of the parameter.
    virtual void editorWrites (size_t index, float value) noexcept = 0;

protected:
    ~UiLink() = default;
};

// The link of the instance a host shares through instance-access; null for none.
UiLink* uiLinkOf (void* instanceAccess) noexcept;
} // namespace lv2_entry
