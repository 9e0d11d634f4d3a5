#include "editor/volume_meter.h"

#include "editor/image_pipeline.h"
#include "plugin/processor.h"

#include <cmath>

namespace
{
constexpr float barScalePixels = 309.0f; // 0 dB at the top, -60 dB 309 pixels lower
} // namespace

VolumeMeter::VolumeMeter()
{
    for (int j = 0; j < 4; ++j)
    {
        levelBars[j].value = [this, j] { return levelText (j); };
        addAndMakeVisible (levelBars[j]);
    }

    inputPeakButton.value = [this] { return overPeakText (0); };
    outputPeakButton.value = [this] { return overPeakText (1); };
    addAndMakeVisible (inputPeakButton);
    addAndMakeVisible (outputPeakButton);

    // No repaint here: the next tick repaints anyway.
    inputPeakButton.onClick = [this] { overPeak[0] = floorDb; };
    outputPeakButton.onClick = [this] { overPeak[1] = floorDb; };
}

void VolumeMeter::timerCallback()
{
    if (processor != nullptr)
    {
        // The levels are the input's channels, then the output's, one or two of each; on
        // one channel both bars of a side show it.
        const auto& levels = processor->getMeterLevels();
        const int perSide = juce::jlimit (1, 2, levels.size() / 2);
        float copy[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

        for (int i = 0; i < 4; ++i)
            copy[i] = levels[(i / 2) * perSide + juce::jmin (i % 2, perSide - 1)];

        for (int j = 0; j < 4; ++j)
        {
            lastDisplayLevel[j] = displayLevel[j];
            displayLevel[j] = floorDb;
        }

        for (auto& bar : bars)
            bar.previousLevel = bar.currentLevel;

        for (int i = 0; i < 4; ++i)
        {
            const float v = copy[i];

            // A NaN fails every comparison, so it never raises the readout.
            if (v > overPeak[i / 2])
                overPeak[i / 2] = v;

            if (v > 0.0f)
                bars[i].currentLevel = 0.0f;
            else if (v < floorDb)
                bars[i].currentLevel = floorDb;
            else
                bars[i].currentLevel = v; // a NaN stays NaN: no bar shows it, the rate control counts it as signal
        }

        // Show the higher of the last two samples, so a short peak is not missed; jmax keeps
        // its first argument against a NaN.
        for (int j = 0; j < 4; ++j)
            displayLevel[j] = juce::jmax (displayLevel[j], bars[j].previousLevel, bars[j].currentLevel);
    }

    repaint();

    // Only the input's left channel decides about silence; in silence three repaints a
    // second are enough.
    if (bars[0].previousLevel < -50.0f)
    {
        if (quietTicks != quietTicksForSlowRate)
            ++quietTicks;

        if (quietTicks == quietTicksForSlowRate)
        {
            if (fastRefresh)
            {
                fastRefresh = false;
                startTimer (slowPeriodMs);
            }
            return;
        }
    }
    else
    {
        quietTicks = 0;
    }

    if (quietTicks < quietTicksForSlowRate && ! fastRefresh)
    {
        fastRefresh = true;
        startTimer (fastPeriodMs);
    }
}

void VolumeMeter::paint (juce::Graphics& g)
{
    const float s = scale;
    g.setFont (13.0f * s);
    g.setColour (juce::Colour (0xffff0000));

    const int readoutX[2] = { (int) (-4.0f * s), (int) (73.0f * s) };

    for (int pair = 0; pair < 2; ++pair)
        if (overPeak[pair] > 0.0f)
            g.drawText (juce::String (overPeak[pair], 1) + " dB", readoutX[pair], 0, (int) (69.0f * s), (int) (23.0f * s),
                        juce::Justification::centred, true);

    for (int j = 0; j < 4; ++j)
    {
        // Rise at once, fall by at most 1.5 dB per tick. Stored, so repeated paints within
        // one tick agree.
        if (! (displayLevel[j] > lastDisplayLevel[j] || std::abs (displayLevel[j] - lastDisplayLevel[j]) < 1.5f))
            displayLevel[j] = (float) ((double) lastDisplayLevel[j] - 1.5);

        drawBarMask (g, barX[j], barTop, displayLevel[j] * -barScalePixels / 60.0f);
    }
}

void VolumeMeter::drawBarMask (juce::Graphics& g, float x, float y, float h)
{
    const float s = scale;
    const float halfPi = juce::MathConstants<float>::halfPi;

    // The bar is drawn into whole pixels, from int(x × s) for int(barWidth × s); a mask
    // of the unrounded width would leave a sliver of a pixel lit at every size that is
    // not a whole multiple, a thin line down a silent meter.
    const float left = (float) (int) (x * s);
    const float radius = (float) (int) (barWidth * s) / 2.0f;
    const float centreX = left + radius;
    juce::Path mask;

    mask.addCentredArc (centreX, (y + 1.0f) * s, radius, radius, 0.0f, -halfPi, halfPi, true);
    mask.lineTo (centreX + radius, (y + h) * s);
    // The lower edge bulges upwards so the lit part below ends in a rounded tip.
    mask.addCentredArc (centreX, (y + h) * s, radius, radius, 0.0f, halfPi, -halfPi, false);
    mask.closeSubPath();

    g.setColour (editor_images::panelColour);
    g.fillPath (mask);
}

void VolumeMeter::resized()
{
    const float s = scale;
    for (int j = 0; j < 4; ++j)
        levelBars[j].setBounds ((int) (barX[j] * s), (int) (barTop * s), (int) (barWidth * s), (int) (306.0f * s));
}

juce::String VolumeMeter::overPeakText (int side) const
{
    return overPeak[side] > 0.0f ? juce::String (overPeak[side], 1) + " dB" : juce::String ("None");
}

juce::String VolumeMeter::levelText (int bar) const
{
    // As the bar shows it: nothing lit at the floor.
    const float level = displayLevel[bar];
    return level > floorDb ? juce::String (level, 1) + " dB" : juce::String ("Below -60 dB");
}
