#pragma once

class VelariAudioProcessorEditor;

// Gives every control and readout of the editor its title, help text and value text for
// screen readers and tooltips, and says which of them the keyboard reaches. Titles are
// the parameters' names as hosts show them; the components' names stay empty.
void describeControls (VelariAudioProcessorEditor& editor);
