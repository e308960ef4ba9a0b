#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <string>

// An input file opened for rendering, with the length it really holds: a damaged
// header may claim far more audio than the file contains, and the readers fill
// whatever lies past the end with silence instead of failing.
struct InputAudio
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length = 0;        // frames the file really holds, never more than its header claims
    juce::int64 claimedLength = 0; // frames its header claims

    bool isShorterThanClaimed() const { return length < claimedLength; }
};

using StreamOpener = std::function<std::unique_ptr<juce::InputStream>()>;

// Opens a WAV, AIFF or FLAC stream for rendering; openStream gives a fresh stream
// over the same bytes each time it is called. Throws RenderError naming "given" for
// anything that cannot be rendered: an unknown or damaged format, a channel count
// other than one or two, a sample rate or sample size outside what the formats
// define, FLAC frames that disagree with the stream header, or a header that claims
// audio where the file holds none.
InputAudio openInputAudio (juce::AudioFormatManager& formats, const StreamOpener& openStream, const std::string& given);

// The stderr line that says how much of a file's claimed audio it really holds.
std::string shortInputWarning (const InputAudio& input, const std::string& given);

constexpr double minInputSampleRate = 1000.0;
constexpr double maxInputSampleRate = 768000.0;
