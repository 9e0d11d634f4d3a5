#pragma once

#include "editor/editor.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

// JUCE's own dispatch helper; the build leaves out runDispatchLoopUntil along with modal loops.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace editor_test
{
// Delivers every message posted so far and those they post in turn (asynchronous slider
// notifications, attachments' updates, clicks, a closed menu's callback), until none is
// pending. Their senders posted them before this call, so none is still on its way;
// a queue that never empties fails the test after a generous limit.
inline void deliverPendingMessages()
{
    const auto limit = juce::Time::getMillisecondCounter() + 10000;

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
        if (juce::Time::getMillisecondCounter() > limit)
        {
            ADD_FAILURE() << "messages kept coming for 10 s";
            return;
        }
    }
}

// Delivers messages as they come for a while, however many: for interleaving the
// editor's work with other threads, not for waiting on a result.
inline void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Writes the image as NAME.png into the folder BRUMMEL_EDITOR_RENDERS names, to look at;
// nothing without it.
inline void dump (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("BRUMMEL_EDITOR_RENDERS", {});

    if (dir.isEmpty())
        return;

    juce::PNGImageFormat png;
    juce::File file (juce::File (dir).getChildFile (name + ".png"));
    file.deleteFile();
    juce::FileOutputStream out (file);
    png.writeImageToStream (image, out);
}

inline juce::RangedAudioParameter& parameter (VelariAudioProcessor& p, const char* id)
{
    return *p.valueTreeState.getParameter (id);
}

inline float value (VelariAudioProcessor& p, const char* id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

// Sets a parameter the way a host does.
inline void setFromHost (VelariAudioProcessor& p, const char* id, float plainValue)
{
    auto& param = parameter (p, id);
    param.beginChangeGesture();
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
    param.endChangeGesture();
}

inline juce::MouseEvent mouseEventFor (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             now, {}, now, 1, false);
}

// Deletes an editor as the plug-in formats' wrappers do: the processor hears of it first,
// and no longer hands the editor out.
struct ClosedAsHostsDo
{
    void operator() (juce::AudioProcessorEditor* editor) const
    {
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

template <typename Editor = juce::AudioProcessorEditor>
using OpenEditor = std::unique_ptr<Editor, ClosedAsHostsDo>;

// A processor with an open editor whose layout has run once.
struct EditorFixture : public ::testing::Test
{
    void SetUp() override { openEditor(); }
    void TearDown() override { closeEditor(); }

    void openEditor()
    {
        editor.reset (dynamic_cast<VelariAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        layout();
    }

    void closeEditor()
    {
        editor.reset();
    }

    // Layout lives in paint, so a paint into an image runs it.
    juce::Image layout() { return render (*editor); }

    VelariAudioProcessor processor;
    OpenEditor<VelariAudioProcessorEditor> editor;
};
} // namespace editor_test
