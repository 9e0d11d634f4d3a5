#pragma once

#include "editor/accessible_controls.h"

class VelariAudioProcessor;

// Polls the processor's true-peak levels and masks the unlit part of the four level bars
// that IOSegment paints underneath. Bars: input L, input R, output L, output R; on a
// mono insert both bars of a side show its one channel.
class VolumeMeter : public juce::Component, public juce::Timer
{
public:
    static constexpr float floorDb = -60.0f;
    // Where the four bars stand, in the unscaled segment: IOSegment draws them lit there
    // and the meter masks them there. Order as the bars above.
    static constexpr float barX[4] = { 26.0f, 32.0f, 103.0f, 109.0f };
    static constexpr float barTop = 40.0f;
    static constexpr float barWidth = 4.0f; // as IOSegment draws them
    static constexpr int fastPeriodMs = 50;
    static constexpr int slowPeriodMs = 333;
    static constexpr int quietTicksForSlowRate = 45;

    VolumeMeter();

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    void drawBarMask (juce::Graphics& g, float x, float y, float h);

    struct Bar
    {
        float previousLevel = floorDb;
        float currentLevel = floorDb;
    };

    void resized() override;

    // The readouts of the two sides: the level above 0 dB they show, "None" without one.
    juce::String overPeakText (int side) const;
    juce::String levelText (int bar) const;

    AccessibleImageButton inputPeakButton;
    AccessibleImageButton outputPeakButton;
    // Where the bars are, for a screen reader: they are drawn by IOSegment and this meter.
    ReadoutArea levelBars[4];
    Bar bars[4];
    float lastDisplayLevel[4] = { floorDb, floorDb, floorDb, floorDb };
    float overPeak[2] = { floorDb, floorDb };
    int quietTicks = 0;
    float displayLevel[4] = { floorDb, floorDb, floorDb, floorDb };
    bool fastRefresh = false;
    VelariAudioProcessor* processor = nullptr;
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeMeter)
};
