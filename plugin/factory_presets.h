#pragma once

#include <array>

// The factory presets. Each also switches "Depth EQ Switch" on and leaves "Bypass" alone.
struct FactoryPreset
{
    int id;
    const char* name;
    float inputGain;
    float outputGain;
    bool ioLink;
    float depth;
    float depthEq;
};

inline constexpr std::array<FactoryPreset, 5> factoryPresets { {
    { 1, "Default", 0.0f, 0.0f, false, 0.0f, 1.0f },
    { 2, "Front Kick", 0.0f, -0.5f, false, 7.0f, 1.0f },
    { 3, "Front Vocal", 0.0f, -0.3f, false, 3.0f, 3.0f },
    { 4, "Front Air", 0.0f, 0.0f, false, 11.0f, 4.0f },
    { 5, "More Color", 7.0f, -7.0f, true, 0.0f, 1.0f },
} };

inline const FactoryPreset* findFactoryPreset (int id)
{
    for (const auto& p : factoryPresets)
        if (p.id == id)
            return &p;
    return nullptr;
}
