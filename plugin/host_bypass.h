#pragma once

// The switch a host ties its own bypass to when the processor names none (VST3 and
// Pro Tools hosts add one), named apart from the plug-in's own "Bypass" so that a host
// never lists two switches of the same name.
namespace host_bypass
{
inline constexpr const char* name = "Master Bypass";
inline constexpr const char* identifier = "MasterBypassID";
} // namespace host_bypass
