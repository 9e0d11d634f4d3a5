// Opening the editor at the window sizes the user can choose: construction and the first
// paint, as a host shows a new window. Both run on the host's main thread.

#include "editor/editor.h"
#include "editor/user_settings.h"
#include "plugin/processor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
void openEditor (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::TemporaryFile configHome;
    configHome.getFile().createDirectory();
#ifdef _WIN32
    _putenv_s ("XDG_CONFIG_HOME", configHome.getFile().getFullPathName().toRawUTF8());
#else
    setenv ("XDG_CONFIG_HOME", configHome.getFile().getFullPathName().toRawUTF8(), 1);
#endif
    user_settings::setWindowSize ((int) state.range (0));

    {
        VelariAudioProcessor processor;

        for (auto _ : state)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (0, 0));
        }
    }

    configHome.getFile().deleteRecursively();
}
} // namespace

BENCHMARK (openEditor)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
