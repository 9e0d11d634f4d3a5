#pragma once

// The editor, which is the framework's UI, told where the processor is; it writes what
// the editor changes back to the parameters' ports, so the host's controls follow it.

#include "lv2/ui/ui.h"

namespace lv2_entry
{
const LV2UI_Descriptor& uiDescriptor();
} // namespace lv2_entry
