// The plug-in inside a host and the command-line renderer (which runs the processor
// in-process) must give the same audio, sample for sample, for the same input and state.
#include "HostedPlugin.h"
#include "WavFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace quillmoth_host;

namespace
{
struct RenderCase
{
    const char* name;
    // Only 1 or 2 are used; with 1 the hosted run asks for a mono-in, stereo-out layout, and the
    // LV2 format skips the case.
    int channels;
    int blockSize;
    std::vector<float> settings; // normalised, in host order
};

// The fixture is parameterised by plug-in format, and the suite is instantiated over allFormats,
// so each case runs once per format.
class RendererMatch : public ::testing::TestWithParam<Format>
{
};

juce::AudioBuffer<float> testSignal (int channels, int samples, double sampleRate)
{
    juce::AudioBuffer<float> signal (channels, samples);
    // The fixed seed makes the noise repeat on every run, so a failing sample index can be
    // reproduced.
    juce::Random random (21);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            const auto t = (double) i / sampleRate;
            // There are three sines: 220 Hz, 277.2 Hz plus 3 Hz per channel (280.2 Hz on channel
            // 1), and 329.6 Hz; their sum stays within ±3.
            const auto chord = std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) +
                               std::sin (juce::MathConstants<double>::twoPi * (277.2 + 3.0 * ch) * t) +
                               std::sin (juce::MathConstants<double>::twoPi * 329.6 * t);
            // Scaled by 0.25 the chord stays within ±0.75, and the noise adds at most ±0.1, so
            // every sample stays within ±0.85.
            signal.setSample (ch, i, (float) (0.25 * chord) + 0.1f * (2.0f * random.nextFloat() - 1.0f));
        }
    return signal;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // An unreadable or missing file gives a null reader and an empty buffer, which then fails the
    // channel-count assertions in the test.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> result ((int) reader->numChannels, (int) reader->lengthInSamples);
    // This reads the whole file from its first sample into the buffer from index 0.
    reader->read (&result, 0, (int) reader->lengthInSamples, 0, true, true);
    return result;
}

// The built processor, as a host runs it: state first, then preparation, then blocks of
// the given size with a shorter last one.
juce::AudioBuffer<float> renderHosted (Format format, const juce::MemoryBlock& chunk,
                                       const juce::AudioBuffer<float>& in, double sampleRate, int blockSize)
{
    auto instance = loadPlugin (format, sampleRate, blockSize);
    if (instance == nullptr)
        return {};
    // Mono input needs an explicit layout because the output stays stereo; a refused layout is
    // recorded as a failure and gives an empty buffer.
    if (in.getNumChannels() == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        if (!instance->setBusesLayout (layout))
        {
            ADD_FAILURE() << "mono input refused";
            return {};
        }
    }
    // State is set before the rate and preparation, the order the comment above describes.
    const auto hostState = hostStateFromPluginChunk (format, chunk, *instance);
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);

    // The output always has two channels; with mono input, the block's second channel enters each
    // call cleared.
    juce::AudioBuffer<float> out (2, in.getNumSamples());
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < in.getNumSamples(); start += blockSize)
    {
        // The last block is shorter: 96123 samples in blocks of 512 leave 96123 − 187·512 = 379.
        const auto n = std::min (blockSize, in.getNumSamples() - start);
        // Shrinking with avoidReallocating keeps the allocation, and clearing zeroes any channel
        // the input does not fill.
        block.setSize (2, n, false, false, true);
        block.clear();
        for (int ch = 0; ch < in.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, in, ch, start, n);
        // The MIDI buffer stays empty for the whole render.
        instance->processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }
    return out;
}
} // namespace

TEST_P (RendererMatch, WrapperOutputEqualsTheRenderersSampleForSample)
{
#ifndef QUILLMOTH_RENDER_PROGRAM
    GTEST_SKIP() << "the renderer is not part of this build";
#else
    // Each settings list holds ten normalised values, one per parameter in host order.
    const RenderCase cases[] = {
        {"stereo in blocks of 512", 2, 512, {0.015f, 0.12f, 0.0f, 0.5f, 0.0125f, 1.0f, 0.7f, 0.8f, 0.5f, 0.5f}},
        {"stereo in odd blocks, synced",
         2,
         37,
         {0.0f, 0.3f, 1.0f, 0.25f, 0.1f, 12.0f / 18.0f, 0.9f, 0.3f, 0.8f, 0.45f}},
        {"mono in blocks of 256", 1, 256, {0.05f, 0.2f, 0.0f, 1.0f, 0.05f, 1.0f, 0.95f, 1.0f, 1.0f, 0.55f}},
    };
    const double sampleRate = 48000.0;
    const juce::File renderer (QUILLMOTH_RENDER_PROGRAM);
    ASSERT_TRUE (renderer.existsAsFile()) << renderer.getFullPathName();

    const auto folder = juce::File::createTempFile ("quillmoth-host-render");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& c : cases)
    {
        if (c.channels == 1 && GetParam() == Format::lv2)
            continue; // LV2 has no mono input layout
        SCOPED_TRACE (c.name);

        // The state comes from the plug-in itself, set up through the host.
        auto source = loadPlugin (GetParam());
        ASSERT_NE (source, nullptr);
        // Preparation uses 512 whatever the case's block size, since this instance only sets
        // values and yields state.
        source->prepareToPlay (sampleRate, 512);
        setParameterValues (*source, c.settings);
        settle (*source);
        juce::MemoryBlock hostState;
        source->getStateInformation (hostState);
        const auto chunk = pluginChunkFromHostState (GetParam(), hostState);
        ASSERT_GT (chunk.getSize(), 9u);

        // Two seconds plus 123 samples (96123 at 48 kHz) is no multiple of any case's block size,
        // e.g. 96123 = 2597·37 + 34, so every run ends on a partial block.
        const auto input = testSignal (c.channels, (int) sampleRate * 2 + 123, sampleRate);
        const auto inFile = folder.getChildFile ("in.wav");
        const auto outFile = folder.getChildFile ("out.wav");
        const auto stateFile = folder.getChildFile ("state.bin");
        // Both the renderer and the hosted run read this same file, so they get identical samples
        // after the wav round trip.
        ASSERT_TRUE (quillmoth_test::writeWav (inFile, input, sampleRate, 32));
        ASSERT_TRUE (stateFile.replaceWithData (chunk.getData(), chunk.getSize()));

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray{
            renderer.getFullPathName(), inFile.getFullPathName(), outFile.getFullPathName(), "--state",
            stateFile.getFullPathName(), "--block", juce::String (c.blockSize), "--bits", "32f", "--force"}));
        // The output is read in full before waiting, and it is attached to the message if the exit
        // code is not 0.
        const auto log = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (60000));
        ASSERT_EQ (process.getExitCode(), 0u) << log;

        const auto rendered = readWav (outFile);
        // Rendering is done with the same chunk, input file and block size the renderer was given.
        const auto hosted = renderHosted (GetParam(), chunk, readWav (inFile), sampleRate, c.blockSize);
        ASSERT_EQ (rendered.getNumChannels(), 2);
        ASSERT_EQ (hosted.getNumChannels(), 2);
        ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());

        // Every format starts from its settings as the renderer does (the LV2 client starts
        // playback at its first run, once the state and the ports are in), so the whole
        // render must match.
        const auto from = 0;
        // largest is the biggest absolute difference, and loudest guards against two silent
        // outputs matching trivially.
        float largest = 0.0f, loudest = 0.0f;
        int first = -1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < input.getNumSamples(); ++i)
            {
                const auto difference = std::abs (rendered.getSample (ch, i) - hosted.getSample (ch, i));
                loudest = std::max (loudest, std::abs (hosted.getSample (ch, i)));
                largest = std::max (largest, difference);
                // Channel 1 is scanned after channel 0, so the i < first test keeps the earliest
                // index over both channels rather than the first one found.
                if (difference > 1e-6f && (first < 0 || i < first))
                    first = i;
            }
        EXPECT_LE (largest, 1e-6f) << "first difference at sample " << first;
        EXPECT_GT (loudest, 0.1f) << "nothing to compare";
    }
    // The folder is removed only after every case has run.
    folder.deleteRecursively();
#endif
}

// formatTestName gives each format's instance of the suite its name.
INSTANTIATE_TEST_SUITE_P (Formats, RendererMatch, allFormats, formatTestName);
