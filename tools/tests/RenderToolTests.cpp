// End-to-end tests of quillmoth-render: the built program runs on small files
// made here, and its results are checked against the processor run in-process.

#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Lets posix_spawn pass this process's environment on to the renderer.
extern char** environ;

namespace fs = std::filesystem;

namespace
{
// Keeps stdout and stderr apart, so tests can check that all error text lands on stderr; exitCode
// stays -1 when the program cannot be spawned.
struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as raw bytes; a missing file yields an empty string.
std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces the file's contents with these exact bytes, in binary mode so nothing is translated.
void writeFile (const fs::path& path, const std::string& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Names only, not recursive; a set makes before/after listings compare regardless of directory
// order.
std::set<std::string> filesIn (const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator (folder))
        names.insert (entry.path().filename().string());
    return names;
}

// A name containing ".partial" is taken as the sign that the renderer has begun writing its
// output.
bool hasPartialFile (const fs::path& folder)
{
    for (const auto& name : filesIn (folder))
        if (name.find (".partial") != std::string::npos)
            return true;
    return false;
}

// A fresh folder per test, so that "nothing was written" can be checked by listing it.
class RenderToolTest : public ::testing::Test
{
protected:
    // mkdtemp replaces the XXXXXX in place and creates a unique folder; logs lies beside work, so
    // the captured stdout and stderr files never show up in listings of dir.
    void SetUp() override
    {
        auto pattern = (fs::temp_directory_path() / "quillmoth-render-test-XXXXXX").string();
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        root = pattern;
        dir = root / "work";
        logs = root / "logs";
        fs::create_directories (dir);
        fs::create_directories (logs);
    }

    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all (root, ignored);
    }

    // Runs the renderer with the given arguments; whileRunning (if any) gets the
    // child's pid before the wait.
    RunResult run (const std::vector<std::string>& arguments, const std::function<void (pid_t)>& whileRunning = {})
    {
        // posix_spawn takes a null-terminated array of non-const char*; all keeps the strings
        // alive while argv points into them.
        std::vector<std::string> all{QUILLMOTH_RENDER_PROGRAM};
        all.insert (all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        const auto outPath = (logs / "stdout").string();
        const auto errPath = (logs / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Each run truncates the log files, so output from an earlier run never mixes into this
        // result.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        RunResult result;
        pid_t pid = 0;
        // posix_spawn uses argv[0] as a path directly, without a PATH search.
        const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (spawned != 0)
        {
            ADD_FAILURE() << "cannot start " << argv[0];
            return result;
        }

        // Runs before waitpid so the callback can signal the child or watch it while it is still
        // running.
        if (whileRunning)
            whileRunning (pid);

        int status = 0;
        // Blocks until the child ends and reaps it; a callback that used WNOWAIT leaves the status
        // here to collect.
        waitpid (pid, &status, 0);
        // A death by signal shows as a negative code, never mistaken for a clean exit.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
        // Read only after the child has exited, so both files are complete.
        result.out = readFile (outPath);
        result.err = readFile (errPath);
        return result;
    }

    std::string path (const std::string& name) const { return (dir / name).string(); }

    fs::path root, dir, logs;
};

// A short signal with tones and seeded noise, so that flanging changes every sample.
juce::AudioBuffer<float> makeTestSignal (int channels, int length, double sampleRate)
{
    // Channel ch carries a tone at 220 + 110·ch Hz, a 1375 Hz tone and noise within ±0.1; the
    // fixed seed makes every call produce the same samples, and the peak of at most 0.6 stays
    // clear of clipping.
    juce::AudioBuffer<float> signal (channels, length);
    juce::Random random (1234);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const auto t = static_cast<double> (i) / sampleRate;
            const auto tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * ch) * t) +
                              0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1375.0 * t);
            signal.setSample (ch, i, static_cast<float> (tone) + 0.2f * (random.nextFloat() - 0.5f));
        }
    return signal;
}

// Picks the writer from the file extension, so .wav, .aiff and .flac all come out of this one
// helper; an ASSERT failure returns early without writing.
void writeAudio (const fs::path& path, const juce::AudioBuffer<float>& signal, double sampleRate, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (juce::String (path.extension().string()));
    ASSERT_NE (format, nullptr) << path;

    auto stream = std::make_unique<juce::FileOutputStream> (juce::File (path.string()));
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (signal.getNumChannels()), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << path;
    // The writer took ownership of the stream once it was created, so unique_ptr must let go of it
    // here; on failure the stream is still deleted by unique_ptr.
    stream.release();
    // The file is finished when the writer goes out of scope at the end of this function.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

// Reads the whole file into a buffer; an unreadable file adds a test failure and returns an empty
// Audio with sampleRate 0.
Audio readAudio (const fs::path& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path.string())));
    Audio audio;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << path;
        return audio;
    }
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    // The two trailing arguments fill the left and right channels from the file.
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    return audio;
}

// Sets a plain value the way a host does, through its normalised form; an unknown id fails the
// test and returns before the null parameter is used.
void setPlain (OSKELDAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameterTree.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Converts the parameter's normalised value back to its plain range.
float plainValue (OSKELDAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameterTree.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// The processor's state block as a string, for byte-for-byte comparison with state files.
std::string stateBytes (OSKELDAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return {static_cast<const char*> (block.getData()), block.getSize()};
}

// What a host would produce: the processor fed in blocks of blockSize, then silence.
juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                          std::optional<double> bpm, int tailSamples,
                                          const std::map<juce::String, float>& settings)
{
    // A mono input gets a mono-in, stereo-out layout, so the processor sees the same bus layout
    // the renderer gives a mono file.
    OSKELDAudioProcessor processor;
    if (input.getNumChannels() == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (processor.setBusesLayout (layout));
    }
    for (const auto& [id, value] : settings)
        setPlain (processor, id, value);

    testing_helpers::FixedTempoPlayHead playHead (bpm);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // The buffer is cleared first, so the tail, and the second channel of a mono input, start as
    // silence before being processed in place.
    const auto total = input.getNumSamples() + tailSamples;
    juce::AudioBuffer<float> result (2, total);
    result.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        result.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    // The last block may be shorter: 30000 samples in blocks of 512 give 58 full blocks ending at
    // 29696 and one of 304.
    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        // This buffer points into result at offset start, so processBlock writes its output
        // straight into result.
        juce::AudioBuffer<float> block (result.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (block, midi);
    }
    // The play head is a local, so the processor must stop referring to it before it goes out of
    // scope.
    processor.setPlayHead (nullptr);
    return result;
}

//==============================================================================
struct MatchCase
{
    const char* name;
    const char* inputName;
    int channels;
    int inputBits;
    int blockSize;
    std::optional<double> bpm;
    double tailSeconds;
    std::vector<std::string> settings;      // as typed on the command line
    std::map<juce::String, float> expected; // the same settings as plain values
};

TEST_F (RenderToolTest, OutputMatchesTheProcessorRunInProcess)
{
    // Covers all three input formats and bit depths, a block size that does not divide 30000 and
    // one larger than the file, with and without tempo and tail; each case states the division
    // index it expects, for example 9 for "1/8 T", and "on" and "TRUE" both give sync 1.
    const std::vector<MatchCase> cases{
        {"stereo float WAV, default block",
         "stereo.wav",
         2,
         32,
         512,
         std::nullopt,
         0.0,
         {"lfo=6", "speed=0.25", "feedback=70", "width=90"},
         {{lfoID, 6.0f}, {speedID, 0.25f}, {feedbackID, 70.0f}, {widthID, 90.0f}}},
        {"mono 16-bit FLAC, odd block, tempo sync, tail",
         "mono.flac",
         1,
         16,
         100,
         97.0,
         0.25,
         {"sync=on", "speedSynced=1/8 T", "delay=2.5", "color=30", "mix=80", "output=-3"},
         {{syncID, 1.0f}, {speedSyncedID, 9.0f}, {delayID, 2.5f}, {colorID, 30.0f}, {mixID, 80.0f}, {outputID, -3.0f}}},
        {"stereo 24-bit AIFF, division by index, block larger than the file",
         "stereo.aiff",
         2,
         24,
         65536,
         140.0,
         0.1,
         {"sync=TRUE", "speedSynced=3", "feedback=95", "lfo=0.2"},
         {{syncID, 1.0f}, {speedSyncedID, 3.0f}, {feedbackID, 95.0f}, {lfoID, 0.2f}}},
    };

    constexpr double sampleRate = 44100.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto inputPath = dir / c.inputName;
        // 30000 frames at 44100 Hz, about 0.68 s, written at the case's bit depth.
        writeAudio (inputPath, makeTestSignal (c.channels, 30000, sampleRate), sampleRate, c.inputBits);
        // The input as the renderer will see it, after the file's quantisation.
        const auto input = readAudio (inputPath);

        // A 32-bit float output adds no quantisation of its own, so the rendered samples can be
        // compared with exact equality.
        std::vector<std::string> arguments{
            inputPath.string(), path ("out.wav"), "--bits", "32f", "--force", "--block", std::to_string (c.blockSize)};
        // Only cases that name a tempo or a tail pass the option, so the renderer's defaults for
        // both are exercised too.
        if (c.bpm)
            arguments.insert (arguments.end(), {"--bpm", juce::String (*c.bpm).toStdString()});
        if (c.tailSeconds > 0.0)
            arguments.insert (arguments.end(), {"--tail", juce::String (c.tailSeconds).toStdString()});
        for (const auto& setting : c.settings)
            arguments.insert (arguments.end(), {"--set", setting});

        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // stderr is a file here, not a terminal, and the renderer must print nothing to it on
        // success.
        EXPECT_EQ (result.err, "") << "a redirected stderr gets no progress bar";

        // The tail in samples: 0.25 s at 44100 Hz is 11025 and 0.1 s is 4410, so the second case
        // expects 30000 + 11025 = 41025 frames.
        const auto tail = static_cast<int> (std::lround (c.tailSeconds * sampleRate));
        const auto expected = renderInProcess (input.samples, sampleRate, c.blockSize, c.bpm, tail, c.expected);
        const auto rendered = readAudio (dir / "out.wav");

        ASSERT_EQ (rendered.sampleRate, sampleRate);
        ASSERT_EQ (rendered.samples.getNumChannels(), 2);
        ASSERT_EQ (rendered.samples.getNumSamples(), expected.getNumSamples());

        int mismatches = 0;
        int firstMismatch = -1;
        float changedByEffect = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                const auto got = rendered.samples.getSample (ch, i);
                // Exact float equality: any difference at all counts as a mismatch.
                if (got != expected.getSample (ch, i))
                {
                    ++mismatches;
                    if (firstMismatch < 0)
                        firstMismatch = i;
                }
                // A mono input is compared on both output channels against its one channel; past
                // the input's end the dry signal is silence.
                const auto dry = i < input.samples.getNumSamples()
                                     ? input.samples.getSample (std::min (ch, input.samples.getNumChannels() - 1), i)
                                     : 0.0f;
                changedByEffect = std::max (changedByEffect, std::abs (got - dry));
            }
        EXPECT_EQ (mismatches, 0) << "first differing sample: " << firstMismatch;
        // Guards against a match in which neither side applied the effect at all.
        EXPECT_GT (changedByEffect, 0.01f) << "the output should not be the dry input";
    }
}

//==============================================================================
// Automation as the renderer documents it, worked out here on its own: point times
// rounded to the nearest sample, the first value before the first point and the last
// after the last, linear between points in the parameter's normalised value (every
// range is linear), steps for sync and speedSynced.
struct AutomationLaneCase
{
    juce::String id;
    std::vector<std::pair<double, float>> points; // seconds, plain value
};

// Mirrors the renderer's automation rules: index ends on the last point at or before position. For
// example, mix points 0.1:0 and 0.5:100 at 44100 Hz fall on samples 4410 and 22050; at sample
// 13230 the fraction is 0.5, so the normalised value is 0.5, while before 4410 it is the first
// point's 0.
float automatedValue (OSKELDAudioProcessor& processor, const AutomationLaneCase& lane, juce::int64 position,
                      double sampleRate)
{
    auto* parameter = processor.parameterTree.getParameter (lane.id);
    const auto at = [&] (size_t i)
    { return static_cast<juce::int64> (std::llround (lane.points[i].first * sampleRate)); };
    const auto normalised = [&] (size_t i) { return parameter->convertTo0to1 (lane.points[i].second); };
    size_t index = 0;
    // Stops at the last point whose sample is not after position, so a point lying exactly on
    // position takes effect there.
    while (index + 1 < lane.points.size() && at (index + 1) <= position)
        ++index;
    // Step lanes hold a point's value until the next point and are never interpolated.
    const bool steps = lane.id == syncID || lane.id == speedSyncedID;
    if (position < at (0) || index + 1 == lane.points.size() || steps)
        return normalised (index);
    // Lies in [0, 1): position is at or after point index and before point index + 1.
    const auto fraction =
        static_cast<double> (position - at (index)) / static_cast<double> (at (index + 1) - at (index));
    const auto from = static_cast<double> (normalised (index));
    return static_cast<float> (from + (static_cast<double> (normalised (index + 1)) - from) * fraction);
}

// The processor fed in blocks, given the automated values as --automation-timing says.
juce::AudioBuffer<float> renderAutomatedInProcess (const juce::AudioBuffer<float>& input, double sampleRate,
                                                   int blockSize, const std::map<juce::String, float>& settings,
                                                   const std::vector<AutomationLaneCase>& lanes, bool atBlockEnd)
{
    // result copies the input and is processed as two channels, so the input must be stereo.
    OSKELDAudioProcessor processor;
    for (const auto& [id, value] : settings)
        setPlain (processor, id, value);
    // Sets every lane to its value at this sample position before the next piece is processed.
    const auto apply = [&] (juce::int64 position)
    {
        for (const auto& lane : lanes)
            processor.parameterTree.getParameter (lane.id)->setValueNotifyingHost (
                automatedValue (processor, lane, position, sampleRate));
    };
    // Values at sample 0 are in place before prepareToPlay, so the processor starts from them.
    apply (0);

    testing_helpers::FixedTempoPlayHead playHead (std::nullopt);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto total = input.getNumSamples();
    juce::AudioBuffer<float> result (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        const auto end = std::min (start + blockSize, total);
        // Where the block is cut: at every point inside it, unless one value serves the block.
        std::set<int> cuts{start, end};
        // With points timing, each automation point strictly inside the block splits it: mix's
        // point at sample 4410 falls in the block 4096..4608 at size 512, giving pieces 4096..4410
        // and 4410..4608.
        if (!atBlockEnd)
            for (const auto& lane : lanes)
                for (const auto& point : lane.points)
                    if (const auto at = static_cast<int> (std::llround (point.first * sampleRate));
                        at > start && at < end)
                        cuts.insert (at);
        for (auto cut = cuts.begin(); std::next (cut) != cuts.end(); ++cut)
        {
            const auto stop = *std::next (cut);
            // block-end uses the value at the piece's end; since that timing adds no cuts, this is
            // the block's last sample position.
            apply (atBlockEnd ? stop : *cut);
            // Like the plain render, the piece points into result, so processing happens in place.
            juce::AudioBuffer<float> part (result.getArrayOfWritePointers(), 2, *cut, stop - *cut);
            processor.processBlock (part, midi);
        }
    }
    processor.setPlayHead (nullptr);
    return result;
}

struct AutomationCase
{
    const char* name;
    int blockSize;
    const char* timing;
    std::vector<std::string> arguments; // as typed on the command line
    std::map<juce::String, float> settings;
    std::vector<AutomationLaneCase> lanes;
};

TEST_F (RenderToolTest, AutomationMatchesTheProcessorGivenTheSameValues)
{
    // The first case mixes a ramp with steps: feedback's points at 0.3 and 0.30002 s round to
    // samples 13230 and 13231, a one-sample jump from 20 to 90; the speedSynced values 13 and 6
    // are the indices the case expects for "1/4" and "1/16 T". The second case uses block-end
    // timing with an odd block of 100.
    const std::vector<AutomationCase> cases{
        {"a mix ramp, a feedback step and a sync switch, blocks split at the points",
         512,
         "points",
         {"--set", "speed=3", "--automate", "mix=0.1:0,0.5:100", "--automate", "feedback=0:20,0.3:20,0.30002:90",
          "--automate", "sync=0:off,0.41:on", "--automate", "speedSynced=0:1/4,0.55:1/16 T"},
         {{speedID, 3.0f}},
         {{mixID, {{0.1, 0.0f}, {0.5, 100.0f}}},
          {feedbackID, {{0.0, 20.0f}, {0.3, 20.0f}, {0.30002, 90.0f}}},
          {syncID, {{0.0, 0.0f}, {0.41, 1.0f}}},
          {speedSyncedID, {{0.0, 13.0f}, {0.55, 6.0f}}}}},
        {"a slow manual sweep of the depth with the LFO stopped, one value per block at its end",
         100,
         "block-end",
         {"--set", "speed=0", "--set", "feedback=80", "--automate", "lfo=0.05:0.5,0.6:12", "--automate",
          "output=0.2:0,0.4:-6"},
         {{speedID, 0.0f}, {feedbackID, 80.0f}},
         {{lfoID, {{0.05, 0.5f}, {0.6, 12.0f}}}, {outputID, {{0.2, 0.0f}, {0.4, -6.0f}}}}},
    };

    constexpr double sampleRate = 44100.0;
    const auto inputPath = dir / "in.wav";
    // Both cases render the same stereo 32-bit float input.
    writeAudio (inputPath, makeTestSignal (2, 30000, sampleRate), sampleRate, 32);
    const auto input = readAudio (inputPath);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::string> arguments{
            inputPath.string(),           path ("out.wav"),      "--bits", "32f", "--force", "--block",
            std::to_string (c.blockSize), "--automation-timing", c.timing};
        arguments.insert (arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const bool atBlockEnd = std::string (c.timing) == "block-end";
        const auto expected =
            renderAutomatedInProcess (input.samples, sampleRate, c.blockSize, c.settings, c.lanes, atBlockEnd);
        // The same settings with no lanes give a reference without automation, to show the
        // automation really changed the output.
        const auto still = renderAutomatedInProcess (input.samples, sampleRate, c.blockSize, c.settings, {}, false);
        const auto rendered = readAudio (dir / "out.wav");
        ASSERT_EQ (rendered.samples.getNumSamples(), expected.getNumSamples());

        int mismatches = 0;
        int firstMismatch = -1;
        float movedByAutomation = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                const auto got = rendered.samples.getSample (ch, i);
                // mismatches++ == 0 is true only for the first difference, so firstMismatch keeps
                // that sample.
                if (got != expected.getSample (ch, i) && mismatches++ == 0)
                    firstMismatch = i;
                movedByAutomation = std::max (movedByAutomation, std::abs (got - still.getSample (ch, i)));
            }
        EXPECT_EQ (mismatches, 0) << "first differing sample: " << firstMismatch;
        EXPECT_GT (movedByAutomation, 0.01f) << "the automation should change the sound";
    }
}

//==============================================================================
struct ErrorCase
{
    const char* name;
    int exitCode;
    std::vector<std::string> arguments; // {dir} stands for the test folder
    const char* message;                // expected part of the error line
};

// Every bad option, file or state must end the run with one error line and leave the folder
// exactly as it was.
TEST_F (RenderToolTest, BadInputFailsWithOneLineAndWritesNothing)
{
    constexpr double sampleRate = 48000.0;
    writeAudio (dir / "in.wav", makeTestSignal (1, 4800, sampleRate), sampleRate, 16);
    writeAudio (dir / "three.wav", makeTestSignal (3, 4800, sampleRate), sampleRate, 16);
    // Its content must survive every case, including those naming it as the output or as a state
    // file.
    writeFile (dir / "existing.wav", "keep me");
    writeFile (dir / "text.wav", "this is not audio, whatever its name says\n");
    // The plug-in's header, then a document that is not its state.
    const char wrongDocument[] = "VC2!\x0b\0\0\0<garbage/>";
    // Built from the array's size so the embedded zero bytes, and the array's terminating zero,
    // are kept.
    writeFile (dir / "wrong-document.state", std::string (wrongDocument, sizeof (wrongDocument)));
    writeFile (dir / "noise.state", "\x01\x02 definitely not a state");
    {
        juce::MemoryBlock foreign;
        // A well-formed JUCE binary-XML block whose root element is not this plug-in's.
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMEONE_ELSES_PLUGIN"), foreign);
        writeFile (dir / "foreign.state",
                   std::string (static_cast<const char*> (foreign.getData()), foreign.getSize()));
    }
    // Listed after every fixture is written, so any file a case adds shows up as a difference.
    const auto before = filesIn (dir);

    // 1 means the run failed on a file or state; 2 means the command line itself was wrong.
    constexpr int error = 1;
    constexpr int usage = 2;
    // Cases with a missing input and a bad setting or point still expect 2, so the command line is
    // checked before any file is opened; the spelled-differently case expects the output path to
    // be resolved through .. and . to the input.
    const std::vector<ErrorCase> cases{
        {"unknown parameter",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--set", "depth=3"},
         "unknown parameter 'depth'"},
        {"unknown parameter lists the ids", usage, {"{dir}/in.wav", "{dir}/out.wav", "--set", "x=1"}, "speedSynced"},
        {"above range", usage, {"{dir}/in.wav", "{dir}/out.wav", "--set", "feedback=100.5"}, "out of range 0..100 %"},
        {"far above range",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--set", "mix=500"},
         "500 is out of range 0..100 %"},
        {"below range", usage, {"{dir}/in.wav", "{dir}/out.wav", "--set", "output=-25"}, "out of range -24..24 dB"},
        {"not a number",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--set", "mix=50%"},
         "'50%' is not a number (range 0..100 %)"},
        {"empty value",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--set", "lfo="},
         "'' is not a number (range 0.2..50 ms)"},
        {"no value", usage, {"{dir}/in.wav", "{dir}/out.wav", "--set", "lfo"}, "expected ID=VALUE"},
        {"bad switch word", usage, {"{dir}/in.wav", "{dir}/out.wav", "--set", "sync=yes"}, "not one of on, off"},
        {"unknown division",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--set", "speedSynced=1/5"},
         "neither a division"},
        {"division index too high",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--set", "speedSynced=19"},
         "out of range 0..18"},
        {"fractional division index",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--set", "speedSynced=2.5"},
         "index 0..18"},
        {"bad setting with a missing input",
         usage,
         {"{dir}/missing.wav", "{dir}/out.wav", "--set", "mix=101"},
         "out of range"},
        {"missing input", error, {"{dir}/missing.wav", "{dir}/out.wav"}, "cannot read input '{dir}/missing.wav'"},
        {"input is a folder", error, {"{dir}", "{dir}/out.wav"}, "it is a folder"},
        {"not audio", error, {"{dir}/text.wav", "{dir}/out.wav"}, "not a WAV, AIFF or FLAC file"},
        {"three channels", error, {"{dir}/three.wav", "{dir}/out.wav"}, "3 channels (mono or stereo only)"},
        {"output is the input", error, {"{dir}/in.wav", "{dir}/in.wav"}, "is the input file"},
        {"output is the input, spelled differently",
         error,
         {"{dir}/in.wav", "{dir}/../work/./in.wav", "--force"},
         "is the input file"},
        {"output exists", error, {"{dir}/in.wav", "{dir}/existing.wav"}, "exists (use --force"},
        {"state file exists", error, {"{dir}/in.wav", "{dir}/out.wav", "--save-state", "{dir}/existing.wav"}, "exists"},
        {"output folder missing", error, {"{dir}/in.wav", "{dir}/nowhere/out.wav"}, "does not exist"},
        {"state of noise",
         error,
         {"{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/noise.state"},
         "rejected by the plug-in: the block is not a saved state"},
        {"state with another document",
         error,
         {"{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/wrong-document.state"},
         "root element"},
        {"another plug-in's state",
         error,
         {"{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/foreign.state"},
         "rejected"},
        {"missing state", error, {"{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/none.state"}, "cannot read state"},
        {"float FLAC",
         usage,
         {"{dir}/in.wav", "{dir}/out.flac", "--bits", "32f"},
         "FLAC output supports --bits 16 or 24"},
        {"float AIFF",
         usage,
         {"{dir}/in.wav", "{dir}/out.aif", "--bits", "32f"},
         "AIFF output supports --bits 16 or 24"},
        {"unknown extension", usage, {"{dir}/in.wav", "{dir}/out.mp3"}, "cannot tell the output format"},
        {"unknown format", usage, {"{dir}/in.wav", "{dir}/out.wav", "--format", "ogg"}, "not one of wav, aiff, flac"},
        {"unknown bits", usage, {"{dir}/in.wav", "{dir}/out.wav", "--bits", "8"}, "not one of 16, 24, 32f"},
        {"zero block", usage, {"{dir}/in.wav", "{dir}/out.wav", "--block", "0"}, "--block: 0 is out of range 1..65536"},
        {"fractional block", usage, {"{dir}/in.wav", "{dir}/out.wav", "--block=2.5"}, "--block: '2.5' is not a whole"},
        {"negative tail",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--tail", "-1"},
         "--tail: -1 is out of range 0..3600"},
        {"bpm not a number",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--bpm", "fast"},
         "--bpm: 'fast' is not a number (range 1..999)"},
        {"option without its value",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--save-state", "{dir}/saved.state", "--state"},
         "--state: 1 required FILE missing"},
        {"unknown option", usage, {"{dir}/in.wav", "{dir}/out.wav", "--wet", "3"}, "unknown option '--wet'"},
        {"unknown option first", usage, {"--wet=3", "{dir}/in.wav", "{dir}/out.wav"}, "unknown option '--wet'"},
        {"third file",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "{dir}/more.wav"},
         "unexpected argument '{dir}/more.wav'"},
        {"automation of an unknown parameter",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "depth=0:1"},
         "--automate: unknown parameter 'depth'"},
        {"automation without points",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "mix"},
         "expected ID=TIME"},
        {"automation with no point", usage, {"{dir}/in.wav", "{dir}/out.wav", "--automate", "mix="}, "got ''"},
        {"automation point without a time",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "mix=0:10,20"},
         "expected TIME:VALUE, got '20'"},
        {"automation time not a number",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "mix=soon:10"},
         "'soon' is not a time in seconds"},
        {"automation time negative",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "mix=-1:10"},
         "'-1' is not a time in seconds"},
        {"automation times repeated",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "mix=0:0,1:10,1:20"},
         "--automate mix: the times must increase"},
        {"automation times going back",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "mix=2:10,1:20"},
         "the times must increase"},
        {"automation value out of range",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "mix=0:0,1:150"},
         "--automate mix: 150 is out of range 0..100 %"},
        {"automation value not a number",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "feedback=0:lots"},
         "'lots' is not a number"},
        {"automation switch word",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "sync=0:maybe"},
         "not one of on, off"},
        {"automation division",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "speedSynced=0:1/5"},
         "neither a division"},
        {"a parameter automated twice",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automate", "mix=0:1", "--automate", "mix=1:2"},
         "automated twice"},
        {"bad point with a missing input",
         usage,
         {"{dir}/missing.wav", "{dir}/out.wav", "--automate", "mix=0:101"},
         "out of range"},
        {"unknown automation timing",
         usage,
         {"{dir}/in.wav", "{dir}/out.wav", "--automation-timing", "late"},
         "not one of points, block-end"},
        {"missing output", usage, {"{dir}/in.wav"}, "expected an input and an output"},
    };

    const auto dirText = dir.string();
    // Replaces every {dir}, both in arguments and in expected messages.
    const auto substitute = [&] (std::string text)
    {
        for (auto at = text.find ("{dir}"); at != std::string::npos; at = text.find ("{dir}"))
            text.replace (at, 5, dirText);
        return text;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::string> arguments;
        for (const auto& argument : c.arguments)
            arguments.push_back (substitute (argument));
        // Every case would also save a state, which must not appear either.
        if (std::find (arguments.begin(), arguments.end(), "--save-state") == arguments.end())
            arguments.insert (arguments.end(), {"--save-state", path ("saved.state")});

        const auto result = run (arguments);
        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        EXPECT_NE (result.err.find (substitute (c.message)), std::string::npos) << result.err;
        // Exactly one newline: the whole error fits on one line.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // Nothing new appears: no output, no state and no partial file.
        EXPECT_EQ (filesIn (dir), before);
        EXPECT_EQ (readFile (dir / "existing.wav"), "keep me");

        // A stray file would make every later case fail too; only this one should.
        for (const auto& name : filesIn (dir))
            if (before.count (name) == 0)
                fs::remove_all (dir / name);
    }
}

//==============================================================================
// Crafted input files: each field is written as its format stores it, so that a
// header can claim what the file does not hold.
void appendLittleEndian (std::string& bytes, std::uint64_t value, int size)
{
    // Least significant byte first: 0x12345678 with size 4 appends 78 56 34 12.
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char> ((value >> (8 * i)) & 0xff);
}

void appendBigEndian (std::string& bytes, std::uint64_t value, int size)
{
    // Most significant byte first, the order AIFF uses.
    for (int i = size - 1; i >= 0; --i)
        bytes += static_cast<char> ((value >> (8 * i)) & 0xff);
}

// Defaults to 16-bit mono at 44100 Hz; a case overrides any field to make the header claim
// something odd.
struct PcmHeader
{
    std::uint64_t channels = 1;
    std::uint64_t sampleRate = 44100;
    std::uint64_t bits = 16;
};

// A 44-byte integer-PCM WAV header followed by the audio; claimedDataBytes lets the data chunk
// claim a size the file does not hold.
std::string wavFile (const PcmHeader& header, const std::string& audio,
                     std::optional<std::uint32_t> claimedDataBytes = std::nullopt)
{
    // Integer division: 16-bit mono gives 2 bytes per frame and a byte rate of 88200, while 12
    // bits gives 1.
    const auto frameBytes = header.channels * header.bits / 8;
    std::string bytes = "RIFF";
    // The RIFF size counts "WAVE" (4), the fmt chunk (24) and the data chunk's header (8), hence
    // 36 plus the audio.
    appendLittleEndian (bytes, 36 + audio.size(), 4);
    bytes += "WAVEfmt ";
    appendLittleEndian (bytes, 16, 4);
    appendLittleEndian (bytes, 1, 2); // integer PCM
    appendLittleEndian (bytes, header.channels, 2);
    appendLittleEndian (bytes, header.sampleRate, 4);
    appendLittleEndian (bytes, header.sampleRate * frameBytes, 4);
    appendLittleEndian (bytes, frameBytes, 2);
    appendLittleEndian (bytes, header.bits, 2);
    bytes += "data";
    appendLittleEndian (bytes, claimedDataBytes.value_or (static_cast<std::uint32_t> (audio.size())), 4);
    return bytes + audio;
}

// AIFF keeps its sample rate as an 80-bit extended float.
void appendExtended (std::string& bytes, std::uint64_t value)
{
    // Shifts the value until its top bit is set, lowering the exponent each time: 44100 has its
    // top bit at bit 15, so it is shifted 48 places and the stored exponent is 16383 + 15.
    int exponent = 63;
    while (value != 0 && (value >> 63) == 0)
    {
        value <<= 1;
        --exponent;
    }
    // Zero is stored as all-zero bytes.
    appendBigEndian (bytes, value == 0 ? 0 : static_cast<std::uint64_t> (16383 + exponent), 2);
    appendBigEndian (bytes, value, 8);
}

// A COMM chunk claiming claimedFrames frames, then an SSND chunk whose size defaults to the audio
// plus its 8 bytes of offset and block size; 54 bytes come before the audio.
std::string aiffFile (const PcmHeader& header, const std::string& audio, std::uint32_t claimedFrames,
                      std::optional<std::uint32_t> claimedDataBytes = std::nullopt)
{
    std::string chunks = "COMM";
    appendBigEndian (chunks, 18, 4);
    appendBigEndian (chunks, header.channels, 2);
    appendBigEndian (chunks, claimedFrames, 4);
    appendBigEndian (chunks, header.bits, 2);
    appendExtended (chunks, header.sampleRate);
    chunks += "SSND";
    appendBigEndian (chunks, claimedDataBytes.value_or (static_cast<std::uint32_t> (audio.size() + 8)), 4);
    appendBigEndian (chunks, 0, 8); // offset and block size
    std::string bytes = "FORM";
    // FORM's size covers "AIFF" (4), both chunks and the audio.
    appendBigEndian (bytes, 4 + chunks.size() + audio.size(), 4);
    return bytes + "AIFF" + chunks + audio;
}

// Whole frames of a slow ramp, as 16-bit little- or big-endian samples.
std::string pcmFrames (int frames, int channels, bool bigEndian)
{
    // Sample i is (i * 37) % 20000, always 0..19999, so every sample is non-negative in either
    // byte order.
    std::string bytes;
    for (int i = 0; i < frames * channels; ++i)
    {
        const auto sample = static_cast<std::uint64_t> ((i * 37) % 20000);
        bigEndian ? appendBigEndian (bytes, sample, 2) : appendLittleEndian (bytes, sample, 2);
    }
    return bytes;
}

// Where the FLAC stream header's fields lie: after "fLaC" and the block header.
constexpr size_t streamInfoOffset = 8;
// In the FLAC standard's stream header, this byte holds the sample rate's last bits, the channel
// count minus one and the first bit of the sample size; the total sample count starts in the next
// byte's low 4 bits.
constexpr size_t channelsAndBitsByte = streamInfoOffset + 12;
constexpr size_t totalSamplesOffset = streamInfoOffset + 13;

// Has JUCE encode a sine that stays between 0.05 and 0.45, then returns the file's bytes and
// deletes the scratch file.
std::string flacFile (const fs::path& scratch, int frames, int channels)
{
    // Non-negative samples only: the sanitizer build flags JUCE's FLAC reader for
    // shifting negative ones.
    juce::AudioBuffer<float> signal (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            signal.setSample (ch, i, 0.25f + 0.2f * static_cast<float> (std::sin (0.01 * i * (ch + 1))));
    writeAudio (scratch, signal, 44100.0, 16);
    auto bytes = readFile (scratch);
    fs::remove (scratch);
    EXPECT_EQ (bytes.substr (0, 4), "fLaC");
    return bytes;
}

// Overwrites in place with the same length, so offsets and the file size stay as they were.
std::string withBytes (std::string bytes, size_t offset, const std::string& replacement)
{
    return bytes.replace (offset, replacement.size(), replacement);
}

// Waits for the renderer without reaping it, and kills it if it runs too long:
// a hang then fails the test instead of stalling the suite.
std::function<void (pid_t)> killAfter (std::chrono::seconds limit)
{
    // WNOWAIT leaves the exited child unreaped, so run's waitpid still collects its status; the
    // child is checked every 10 ms, and after the limit SIGKILL makes run report -9.
    return [limit] (pid_t pid)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            siginfo_t info{};
            if (waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        kill (pid, SIGKILL);
    };
}

struct DamagedCase
{
    const char* name;
    const char* fileName;
    std::string bytes;
    std::string message;           // expected part of stderr
    std::optional<int> framesHeld; // the render's length when the file is rendered; nullopt when refused
};

TEST_F (RenderToolTest, DamagedInputRendersWhatItHoldsOrIsRefused)
{
    constexpr int frames = 19000; // 38 KB of 16-bit mono
    const auto mono = pcmFrames (frames, 1, false);
    const auto monoBigEndian = pcmFrames (frames, 1, true);
    // The 44-byte header plus 38000 bytes of audio, the base that several damaged files are cut
    // from.
    const auto validWav = wavFile ({}, mono);
    const auto flac = flacFile (root / "scratch.flac", frames, 1);

    std::string hugeTotal (5, '\xff');
    // The first byte keeps its upper bits, which belong to the sample size, and sets the low 4;
    // with four 0xff bytes after it, the 36-bit total is all ones.
    hugeTotal[0] = static_cast<char> (flac[totalSamplesOffset] | 0x0f);
    // Setting this bit raises the stored channel count minus one from 0 to 1, so the header says
    // stereo over mono frames.
    std::string stereoHeader (1, static_cast<char> (flac[channelsAndBitsByte] | 0x02));
    std::string zeroRate (3, '\0');
    // The three bytes start at the sample rate's field; the third keeps its low 4 bits, which hold
    // the channel and sample-size fields, so only the rate becomes zero.
    zeroRate[2] = static_cast<char> (flac[streamInfoOffset + 12] & 0x0f);

    // Metadata whose counts the readers would walk through for minutes.
    std::string cueChunk = "cue ";
    // A cue chunk whose size and point count are far beyond the file; it is inserted after the 36
    // bytes of RIFF and fmt header.
    appendLittleEndian (cueChunk, 0x7ffffff0u, 4);
    appendLittleEndian (cueChunk, 0x7fffffffu, 4);
    std::string commentChunk = "COMT";
    // A 2-byte COMT chunk whose count field says 65535 comments; it goes in after the 12-byte FORM
    // header.
    appendBigEndian (commentChunk, 2, 4);
    appendBigEndian (commentChunk, 65535, 2);
    const auto withComments = aiffFile ({}, monoBigEndian, frames);
    // An APPL chunk carrying the audio bytes; keeping only the first 38 bytes (FORM header and
    // COMM) leaves a file with data but no SSND chunk.
    std::string applicationChunk = "APPL";
    appendBigEndian (applicationChunk, monoBigEndian.size(), 4);
    applicationChunk += monoBigEndian;

    const std::string shorter = "shorter than its header claims";
    // Damaged sizes that only overstate the data are rendered up to the frames held, 19000 here,
    // and the extra byte in the cut-off WAV is dropped as a partial frame; broken headers,
    // impossible rates, channel counts or sample sizes are refused. 30 bytes end inside the fmt
    // chunk, and 26 inside COMM.
    const std::vector<DamagedCase> cases{
        {"WAV data chunk claims 0xFFFFFF00 bytes", "huge.wav", wavFile ({}, mono, 0xFFFFFF00u), shorter, frames},
        {"WAV cut off inside a frame", "cut.wav", wavFile ({}, mono + "\x01", frames * 2 + 200), shorter, frames},
        {"WAV header cut off", "header.wav", validWav.substr (0, 30), "'fmt ' chunk runs past the end", std::nullopt},
        {"WAV format chunk past the end", "fmt.wav", withBytes (validWav, 16, std::string ("\xf0\xff\xff\xff", 4)),
         "'fmt ' chunk runs past the end", std::nullopt},
        {"WAV cue chunk claims 2 GB of cue points", "cue.wav",
         validWav.substr (0, 36) + cueChunk + validWav.substr (36), "'cue ' chunk runs past the end of the file",
         std::nullopt},
        {"WAV with 0 channels", "none.wav", wavFile ({0, 44100, 16}, mono), "not a WAV, AIFF or FLAC", std::nullopt},
        {"WAV with 65535 channels", "many.wav", wavFile ({65535, 44100, 16}, mono), "channels (mono or stereo only)",
         std::nullopt},
        {"WAV at 0 Hz", "zero.wav", wavFile ({1, 0, 16}, mono), "not a WAV, AIFF or FLAC", std::nullopt},
        {"WAV at 1 Hz", "slow.wav", wavFile ({1, 1, 16}, mono), "sample rate of 1 Hz", std::nullopt},
        {"WAV at 10^9 Hz", "fast.wav", wavFile ({1, 1000000000, 16}, mono), "sample rate of 1000000000 Hz",
         std::nullopt},
        {"WAV with 12-bit samples", "odd.wav", wavFile ({1, 44100, 12}, mono), "12-bit samples", std::nullopt},
        {"AIFF sound chunk claims more than the file", "huge.aiff",
         aiffFile ({}, monoBigEndian, 0x7fffffffu, 0xffffff00u), shorter, frames},
        {"AIFF header cut off inside its format chunk", "header.aiff",
         aiffFile ({}, monoBigEndian, frames).substr (0, 26), "'COMM' chunk runs past the end", std::nullopt},
        {"AIFF without a sound chunk", "nosound.aiff",
         aiffFile ({}, monoBigEndian, frames).substr (0, 38) + applicationChunk, "no audio data chunk", std::nullopt},
        {"AIFF comment chunk claims 65535 comments", "comments.aiff",
         withComments.substr (0, 12) + commentChunk + withComments.substr (12), "'COMT' chunk claims 65535 entries",
         std::nullopt},
        {"AIFF with 4-bit samples", "odd.aiff", aiffFile ({1, 44100, 4}, monoBigEndian, frames), "4-bit samples",
         std::nullopt},
        {"AIFF with 65535 channels", "many.aiff", aiffFile ({65535, 44100, 16}, monoBigEndian, frames),
         "channels (mono or stereo only)", std::nullopt},
        {"AIFF at 10^9 Hz", "fast.aiff", aiffFile ({1, 1000000000, 16}, monoBigEndian, frames),
         "sample rate of 1000000000 Hz", std::nullopt},
        {"FLAC stream header claims 2^36 - 1 samples", "huge.flac", withBytes (flac, totalSamplesOffset, hugeTotal),
         shorter, frames},
        {"FLAC stream header says stereo, its frames are mono", "stereo.flac",
         withBytes (flac, channelsAndBitsByte, stereoHeader), "do not match its stream header", std::nullopt},
        {"FLAC stream header at 0 Hz", "zero.flac", withBytes (flac, streamInfoOffset + 10, zeroRate),
         "not a WAV, AIFF or FLAC", std::nullopt},
        {"FLAC stream header cut off", "header.flac", flac.substr (0, 20), "not a WAV, AIFF or FLAC", std::nullopt},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The input is written before the listing, so only files the renderer adds count as
        // changes.
        const auto input = dir / c.fileName;
        writeFile (input, c.bytes);
        const auto before = filesIn (dir);

        // The watchdog turns a renderer stuck on a lying header into a failed case instead of a
        // stalled suite.
        const auto result =
            run ({input.string(), path ("out.wav"), "--bits", "32f"}, killAfter (std::chrono::seconds (30)));
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;

        if (c.framesHeld)
        {
            // An ASSERT, so a failed render does not go on to read a missing out.wav.
            ASSERT_EQ (result.exitCode, 0) << result.err;
            const auto rendered = readAudio (dir / "out.wav");
            EXPECT_EQ (rendered.samples.getNumSamples(), *c.framesHeld);
            // Removed so the next case's listing starts from the same folder.
            fs::remove (dir / "out.wav");
        }
        else
        {
            EXPECT_EQ (result.exitCode, 1) << result.err;
        }
        EXPECT_EQ (filesIn (dir), before);
        fs::remove (input);
    }
}

TEST_F (RenderToolTest, TruncatedFlacRendersTheFramesItHolds)
{
    // One second of stereo, so the header claims 1.00 s.
    constexpr int frames = 44100;
    const auto flac = flacFile (root / "scratch.flac", frames, 2);
    writeFile (dir / "whole.flac", flac);
    // Half of the encoded bytes, cut wherever that falls, usually inside a frame.
    writeFile (dir / "cut.flac", flac.substr (0, flac.size() / 2));

    auto result = run ({path ("whole.flac"), path ("whole.wav"), "--bits", "32f"});
    ASSERT_EQ (result.exitCode, 0) << result.err;
    result = run ({path ("cut.flac"), path ("cut.wav"), "--bits", "32f"}, killAfter (std::chrono::seconds (30)));
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // The warning still goes out, but the run succeeds with the frames that could be decoded.
    EXPECT_NE (result.err.find ("shorter than its header claims (1.00 s)"), std::string::npos) << result.err;

    // Half the bytes hold about half the frames, and they are the real ones: the cut
    // file's render is the start of the whole file's render, with no silence added.
    const auto whole = readAudio (dir / "whole.wav");
    const auto cut = readAudio (dir / "cut.wav");
    const auto length = cut.samples.getNumSamples();
    // Between a quarter and three quarters of the frames: more than 11025 and fewer than 33075.
    EXPECT_GT (length, frames / 4);
    EXPECT_LT (length, frames * 3 / 4);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < std::min (length, whole.samples.getNumSamples()); ++i)
            ASSERT_EQ (cut.samples.getSample (ch, i), whole.samples.getSample (ch, i))
                << "channel " << ch << ", sample " << i;
}

TEST_F (RenderToolTest, StopSignalLeavesNoFileBehind)
{
    // 0.1 s of input; the hour of tail added below is what keeps the render running.
    writeAudio (dir / "in.wav", makeTestSignal (2, 4410, 44100.0), 44100.0, 16);
    const auto before = filesIn (dir);

    // Each stop signal is tried in turn on a fresh run.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE (signalNumber);
        // An hour of tail keeps the render busy far longer than the test waits.
        const auto result =
            run ({path ("in.wav"), path ("out.wav"), "--tail", "3600", "--save-state", path ("saved.state")},
                 [&] (pid_t pid)
                 {
                     // Waits up to 20 s for a partial file to appear, then another 100 ms, so the
                     // signal arrives mid-write.
                     const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
                     while (!hasPartialFile (dir) && std::chrono::steady_clock::now() < deadline)
                         std::this_thread::sleep_for (std::chrono::milliseconds (10));
                     EXPECT_TRUE (hasPartialFile (dir)) << "the render never started writing";
                     std::this_thread::sleep_for (std::chrono::milliseconds (100));
                     kill (pid, signalNumber);
                 });

        // The shell convention for a death by signal: SIGINT gives 130.
        EXPECT_EQ (result.exitCode, 128 + signalNumber) << result.err;
        EXPECT_NE (result.err.find ("interrupted"), std::string::npos) << result.err;
        // Neither the partial output, nor an output, nor the saved state may remain.
        EXPECT_EQ (filesIn (dir), before);
    }
}

//==============================================================================
TEST_F (RenderToolTest, StatesTravelBetweenRendererAndPlugin)
{
    writeAudio (dir / "in.wav", makeTestSignal (2, 2000, 44100.0), 44100.0, 16);

    // Renderer to plug-in: every --set arrives, everything else keeps its default.
    {
        const auto result =
            run ({path ("in.wav"), path ("a.wav"), "--set", "feedback=70", "--set", "sync=on", "--set",
                  "speedSynced=1/4 D", "--set", "output=-3.5", "--save-state", path ("renderer.state")});
        ASSERT_EQ (result.exitCode, 0) << result.err;

        // Expectations start from every ranged parameter's default, in plain units, so any
        // parameter the state fails to set shows up.
        OSKELDAudioProcessor reference;
        std::map<juce::String, float> expected;
        for (auto* parameter : reference.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                expected[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getDefaultValue());
        expected[feedbackID] = 70.0f;
        expected[syncID] = 1.0f;
        // 14 is the index this test expects for the division "1/4 D".
        expected[speedSyncedID] = 14.0f;
        expected[outputID] = -3.5f;

        OSKELDAudioProcessor plugin;
        setPlain (plugin, mixID, 12.0f); // must be overwritten by the state's default
        const auto bytes = readFile (dir / "renderer.state");
        ASSERT_FALSE (bytes.empty());
        // Loading must overwrite mix's 12 with the state's default, which the loop below checks
        // with all others.
        plugin.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
        for (const auto& [id, value] : expected)
            EXPECT_FLOAT_EQ (plainValue (plugin, id), value) << id;
    }

    // Plug-in to renderer: the block comes back unchanged, and --set wins over it.
    {
        // Values set directly on a plug-in, with a division given by index.
        OSKELDAudioProcessor plugin;
        setPlain (plugin, delayID, 12.34f);
        setPlain (plugin, widthID, 135.0f);
        setPlain (plugin, speedSyncedID, 5.0f);
        setPlain (plugin, colorID, 0.0f);
        const auto pluginState = stateBytes (plugin);
        writeFile (dir / "plugin.state", pluginState);

        auto result = run ({path ("in.wav"), path ("b.wav"), "--state", path ("plugin.state"), "--save-state",
                            path ("roundtrip.state")});
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // Loaded and saved with no --set, the block must come back byte-identical.
        EXPECT_EQ (readFile (dir / "roundtrip.state"), pluginState);

        // --set after --state changes width alone; delay and speedSynced keep the state's values.
        result = run ({path ("in.wav"), path ("c.wav"), "--state", path ("plugin.state"), "--set", "width=10",
                       "--save-state", path ("overridden.state")});
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto bytes = readFile (dir / "overridden.state");
        OSKELDAudioProcessor check;
        check.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
        EXPECT_FLOAT_EQ (plainValue (check, widthID), 10.0f);
        EXPECT_FLOAT_EQ (plainValue (check, delayID), 12.34f);
        EXPECT_FLOAT_EQ (plainValue (check, speedSyncedID), 5.0f);
    }
}

// The help text must name each option, the meaning of exit code 2, each parameter id at the start
// of an indented line and each division name in quotes.
TEST_F (RenderToolTest, HelpNamesEveryOptionParameterAndExitStatus)
{
    const auto result = run ({"--help"});
    ASSERT_EQ (result.exitCode, 0) << result.err;

    OSKELDAudioProcessor processor;
    std::vector<std::string> words{"--set",    "--state",   "--save-state",
                                   "--block",  "--bpm",     "--tail",
                                   "--format", "--bits",    "--force",
                                   "--help",   "--version", "2 bad command line (unknown option or parameter"};
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            words.push_back ("\n  " + ranged->getParameterID().toStdString() + " ");
    for (const auto& name : processor.divisionNames)
        words.push_back ("\"" + name + "\"");

    for (const auto& word : words)
        EXPECT_NE (result.out.find (word), std::string::npos) << word;
}

// Options before "--" still count, but after it every word is a file name, so a trailing --force
// becomes a third file.
TEST_F (RenderToolTest, DoubleDashEndsTheOptions)
{
    writeAudio (dir / "in.wav", makeTestSignal (1, 2000, 44100.0), 44100.0, 16);

    auto result = run ({"--force", "--", path ("in.wav"), path ("out.wav")});
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (fs::exists (dir / "out.wav"));

    result = run ({"--", path ("in.wav"), path ("again.wav"), "--force"});
    // The run is refused as a bad command line and again.wav is never written.
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_NE (result.err.find ("unexpected argument '--force'"), std::string::npos) << result.err;
    EXPECT_FALSE (fs::exists (dir / "again.wav"));
}

TEST_F (RenderToolTest, VersionIsTheBuildsVersion)
{
    // The version comes from the project's one version number, wherever the option stands.
    const auto expected = "quillmoth-render (Quillmoth Analog Flanger) " QUILLMOTH_PROJECT_VERSION "\n";
    // Both alone and after a file name, --version prints exactly one line to stdout and nothing to
    // stderr.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"--version"}, {"in.wav", "--version"}})
    {
        const auto result = run (arguments);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.out, expected);
        EXPECT_EQ (result.err, "");
    }
}
} // namespace

int main (int argc, char** argv)
{
    // The processors made in-process need a message manager, as in a host.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    // Returns non-zero when any test fails.
    return RUN_ALL_TESTS();
}
