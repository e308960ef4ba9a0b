#pragma once

// Writes the test signals that the renderer's tests hand to the built program.
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace quillmoth_test
{
// The signal as a WAV file of the given sample size, replacing any file of that name.
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate,
                      int bitsPerSample)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (signal.getNumChannels()), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
}

// Ten milliseconds of stereo silence at 48 kHz: enough input for the renderer to run.
inline bool writeShortSilence (const juce::File& file)
{
    juce::AudioBuffer<float> silence (2, 480);
    silence.clear();
    return writeWav (file, silence, 48000.0, 16);
}
} // namespace quillmoth_test
