// brummel-screenshot: renders the plug-in window to a PNG, with a preset applied and
// programme audio run through it so that the meters show levels, at a window size in per
// cent (100 unless given; the user's own size setting is neither read nor changed).
//   brummel-screenshot OUTPUT.png [PRESET [SIZE]]

#include "editor/editor.h"
#include "editor/user_settings.h"
#include "plugin/factory_presets.h"
#include "plugin/processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

// The framework's own dispatch step; the build leaves out its modal loops.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: brummel-screenshot OUTPUT.png [PRESET [SIZE]]\n";
        return 2;
    }

    const int size = argc > 3 ? juce::String (argv[3]).getIntValue() : user_settings::defaultWindowSize;
    if (! user_settings::isWindowSize (size))
    {
        std::cerr << "brummel-screenshot: the size is one of 100, 125, 150, 175, 200\n";
        return 2;
    }

    // Settings of its own, so that the user's stay as they are.
    const juce::TemporaryFile configHome;
#ifdef _WIN32
    _putenv_s ("XDG_CONFIG_HOME", configHome.getFile().getFullPathName().toRawUTF8());
#else
    setenv ("XDG_CONFIG_HOME", configHome.getFile().getFullPathName().toRawUTF8(), 1);
#endif

    VelariAudioProcessor processor;
    const juce::String presetName = argc > 2 ? argv[2] : "Front Vocal";
    const FactoryPreset* preset = findFactoryPreset (presetName);

    if (preset == nullptr)
    {
        std::cerr << "brummel-screenshot: unknown preset \"" << presetName << "\"\n";
        return 2;
    }

    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditor());
    auto& editor = dynamic_cast<VelariAudioProcessorEditor&> (*base);
    editor.setWindowSize (size);
    editor.applyPreset (*preset);

    // Deliver the sliders' asynchronous notifications so the parameters follow.
    for (int i = 0; i < 50; ++i)
        juce::dispatchNextMessageOnSystemQueue (true);

    // A few blocks of a two-tone signal at about −8 dBFS, so the level bars are lit.
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                const double t = (b * 512 + i) / 48000.0;
                block.setSample (c, i, (float) (0.25 * std::sin (2.0 * M_PI * 110.0 * t) + (0.12 - 0.03 * c) * std::sin (2.0 * M_PI * 1870.0 * t)));
            }
        processor.processBlock (block, midi);
    }

    editor.ioSegment.volumeMeter.timerCallback();
    editor.ioSegment.volumeMeter.timerCallback();

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.failedToOpen() || ! juce::PNGImageFormat().writeImageToStream (image, out))
    {
        std::cerr << "brummel-screenshot: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    configHome.getFile().deleteRecursively();
    std::cout << "wrote " << file.getFullPathName() << "\n";
    return 0;
}
