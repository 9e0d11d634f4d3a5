#include "editor_test_support.h"

#include <cmath>
#include <limits>

using namespace editor_test;

namespace
{
// A meter on a prepared stereo processor, with levels written where the audio thread writes them.
struct EditorMeter : public ::testing::Test
{
    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        ASSERT_EQ (processor.getMeterLevels().size(), 4);

        meter.processor = &processor;
        meter.setBounds (0, 0, 150, 410);
        meter.startTimer (VolumeMeter::slowPeriodMs);
        setLevels (-std::numeric_limits<float>::infinity());
    }

    void setLevel (int index, float db) { const_cast<MeterLevels&> (processor.getMeterLevels()).set (index, db); }

    void setLevels (float db)
    {
        for (int i = 0; i < 4; ++i)
            setLevel (i, db);
    }

    // One timer tick followed by the paint it asks for; the fall limit is applied in paint.
    void tick()
    {
        meter.timerCallback();
        juce::Image image (juce::Image::ARGB, 150, 410, true);
        juce::Graphics g (image);
        meter.paint (g);
    }

    VelariAudioProcessor processor;
    VolumeMeter meter;
};
} // namespace

TEST_F (EditorMeter, FastWhileThereIsSignalAndSlowAfter45QuietTicks)
{
    // Right after the start the first tick switches to the fast rate.
    tick();
    EXPECT_EQ (meter.getTimerInterval(), VolumeMeter::fastPeriodMs);

    for (int i = 2; i <= 44; ++i)
        tick();

    EXPECT_EQ (meter.getTimerInterval(), VolumeMeter::fastPeriodMs);
    tick(); // the 45th quiet tick
    EXPECT_EQ (meter.getTimerInterval(), VolumeMeter::slowPeriodMs);

    for (int i = 0; i < 10; ++i)
        tick();

    EXPECT_EQ (meter.getTimerInterval(), VolumeMeter::slowPeriodMs);

    // Signal counts one tick after it is seen; only the input's left channel decides.
    struct Case
    {
        int channel;
        float level;
        bool becomesFast;
    };
    const Case cases[] = { { 1, 0.0f, false }, { 2, 0.0f, false }, { 3, -1.0f, false }, { 0, -49.0f, true }, { 0, std::numeric_limits<float>::quiet_NaN(), true }, { 0, -51.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "channel " << c.channel << " at " << c.level);

        // Back to the slow rate in silence.
        setLevels (-100.0f);
        for (int i = 0; i < 50; ++i)
            tick();
        ASSERT_EQ (meter.getTimerInterval(), VolumeMeter::slowPeriodMs);

        setLevel (c.channel, c.level);
        tick();
        EXPECT_EQ (meter.getTimerInterval(), VolumeMeter::slowPeriodMs);
        tick();
        EXPECT_EQ (meter.getTimerInterval(), c.becomesFast ? VolumeMeter::fastPeriodMs : VolumeMeter::slowPeriodMs);
    }
}

TEST_F (EditorMeter, BarsRiseAtOnceAndFallAtMostOnePointFiveDbPerTick)
{
    setLevels (0.0f);
    tick();
    EXPECT_FLOAT_EQ (meter.displayLevel[0], 0.0f);

    // The bar shows the higher of the last two samples, then falls by 1.5 dB per tick.
    setLevels (-100.0f);
    const float expected[] = { 0.0f, -1.5f, -3.0f, -4.5f, -6.0f };

    for (float e : expected)
    {
        tick();
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR (meter.displayLevel[j], e, 1.0e-5) << j;
    }

    // A level above the falling bar shows at once; a small drop (< 1.5 dB) too.
    setLevels (-2.0f);
    tick();
    EXPECT_FLOAT_EQ (meter.displayLevel[0], -2.0f);
    setLevels (-3.0f);
    tick();
    tick();
    EXPECT_FLOAT_EQ (meter.displayLevel[0], -3.0f);

    // From -3 to the floor: one tick holding -3, then (60 - 3) / 1.5 = 38 ticks of falling.
    setLevels (-100.0f);
    float last = meter.displayLevel[0];
    int ticks = 0;

    while (meter.displayLevel[0] > VolumeMeter::floorDb && ticks < 100)
    {
        tick();
        EXPECT_LE (last - meter.displayLevel[0], 1.5f + 1.0e-5f);
        last = meter.displayLevel[0];
        ++ticks;
    }

    EXPECT_EQ (ticks, 39);
    EXPECT_FLOAT_EQ (meter.displayLevel[0], VolumeMeter::floorDb);
}

TEST_F (EditorMeter, LevelsAreClampedToTheBarRange)
{
    const struct
    {
        float level;
        float shown;
    } cases[] = { { 6.0f, 0.0f }, { -0.5f, -0.5f }, { -59.0f, -59.0f }, { -75.0f, -60.0f }, { -std::numeric_limits<float>::infinity(), -60.0f } };

    for (const auto& c : cases)
    {
        // A fresh meter each time, so no fall from an earlier case interferes.
        VolumeMeter fresh;
        fresh.processor = &processor;
        setLevels (c.level);
        fresh.timerCallback();
        EXPECT_FLOAT_EQ (fresh.displayLevel[2], c.shown) << c.level;
    }
}

TEST_F (EditorMeter, OverPeakReadoutsStayUntilClicked)
{
    struct Case
    {
        int channel;
        int pair;
        AccessibleImageButton VolumeMeter::*readout;
    };
    const Case cases[] = { { 0, 0, &VolumeMeter::inputPeakButton }, { 3, 1, &VolumeMeter::outputPeakButton } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        setLevels (-20.0f);
        setLevel (c.channel, 3.09f);
        tick();
        EXPECT_FLOAT_EQ (meter.overPeak[c.pair], 3.09f);
        EXPECT_FLOAT_EQ (meter.overPeak[1 - c.pair], -20.0f);  // the other pair only saw -20
        EXPECT_FLOAT_EQ (meter.displayLevel[c.channel], 0.0f); // the bar is full

        // A lower peak later does not replace it, and silence does not clear it.
        setLevel (c.channel, 1.0f);
        tick();
        setLevels (-100.0f);
        for (int i = 0; i < 20; ++i)
            tick();
        EXPECT_FLOAT_EQ (meter.overPeak[c.pair], 3.09f);

        (meter.*c.readout).triggerClick();
        deliverPendingMessages();
        EXPECT_FLOAT_EQ (meter.overPeak[c.pair], VolumeMeter::floorDb);
        meter.overPeak[1 - c.pair] = VolumeMeter::floorDb;
    }
}

TEST_F (EditorMeter, NanLevelsAreIgnored)
{
    setLevels (-20.0f);
    tick();
    tick();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    setLevels (nan);

    for (int i = 0; i < 5; ++i)
    {
        tick();

        for (int j = 0; j < 4; ++j)
            EXPECT_FALSE (std::isnan (meter.displayLevel[j])) << j;

        EXPECT_FLOAT_EQ (meter.overPeak[0], -20.0f);
        EXPECT_FLOAT_EQ (meter.overPeak[1], -20.0f);
    }

    // The bars fall as if nothing came: -20 held for one tick, then 1.5 dB per tick.
    EXPECT_NEAR (meter.displayLevel[0], -20.0f - 4 * 1.5f, 1.0e-5);
}

TEST (EditorMeterAlone, WithoutAProcessorTheBarsKeepTheirLevels)
{
    VolumeMeter meter;
    meter.displayLevel[1] = -12.0f;
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.displayLevel[1], -12.0f);
    EXPECT_EQ (meter.getTimerInterval(), VolumeMeter::fastPeriodMs); // the rate control still runs
}

TEST (EditorMeterMono, OnAMonoInsertBothBarsOfASideShowItsOneChannel)
{
    // As the mono LV2 and a VST3 on a mono track run the processor: one channel in and
    // out. A 1 kHz tone at +3.5 dB true peak, the output 20 dB lower.
    VelariAudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor.setBusesLayout ({ { mono }, { mono } }));
    processor.setRateAndBufferSizeDetails (48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
    ASSERT_EQ (processor.getMeterLevels().size(), 2);
    editor_test::parameter (processor, "Output Gain").setValueNotifyingHost (0.0f); // -20 dB

    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> buffer (1, 480);
        for (int i = 0; i < 480; ++i)
            buffer.setSample (0, i, 1.5f * (float) std::sin (2.0 * M_PI * 1000.0 * (block * 480 + i) / 48000.0));
        processor.processBlock (buffer, midi);
    }

    VolumeMeter meter;
    meter.processor = &processor;
    meter.timerCallback();

    const float input = 20.0f * std::log10 (1.5f);
    EXPECT_NEAR (meter.displayLevel[0], 0.0f, 1e-6f); // above full scale: the bar is full
    EXPECT_EQ (meter.displayLevel[1], meter.displayLevel[0]);
    EXPECT_NEAR (meter.displayLevel[2], input - 20.0f, 1.5f);
    EXPECT_EQ (meter.displayLevel[3], meter.displayLevel[2]);

    // The readouts: the input's peak and the output's.
    EXPECT_NEAR (meter.overPeak[0], input, 0.2f);
    EXPECT_NEAR (meter.overPeak[1], input - 20.0f, 1.5f);
}
