#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The renderer's checks of its files, made before anything is rendered or replaced. Each
// throws std::runtime_error with a message that names the file and what is wrong with it.
namespace audio_file_checks
{
// The input exists, is not a directory and can be opened for reading.
void checkInputFile (const juce::File& input);

// The input holds samples, and as many as it declares: for WAV (RIFF, RF64) and AIFF the
// sample data the header declares must all be in the file; for the compressed formats
// the declared length must be one a file of this size can hold. The framework's readers
// pad whatever is missing with silence, so a damaged header would otherwise render hours
// of it.
void checkDeclaredLength (const juce::File& input, const juce::AudioFormatReader& reader);

// The output is not a directory and not a read-only file: neither is ever replaced.
void checkOutputFile (const juce::File& output);

// Whether two names are the same file: two names of one file (a link, another spelling)
// too.
bool sameFile (const juce::File& a, const juce::File& b);
} // namespace audio_file_checks
