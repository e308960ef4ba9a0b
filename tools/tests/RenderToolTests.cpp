// End-to-end tests of quillmoth-render: the built program runs on small files
// made here, and its results are checked against the processor run in-process.

#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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

extern char** environ;

namespace fs = std::filesystem;

namespace
{
struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile (const fs::path& path, const std::string& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::set<std::string> filesIn (const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator (folder))
        names.insert (entry.path().filename().string());
    return names;
}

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

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all (root, ignored);
    }

    // Runs the renderer with the given arguments; whileRunning (if any) gets the
    // child's pid before the wait.
    RunResult run (const std::vector<std::string>& arguments, const std::function<void (pid_t)>& whileRunning = {})
    {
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
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        RunResult result;
        pid_t pid = 0;
        const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (spawned != 0)
        {
            ADD_FAILURE() << "cannot start " << argv[0];
            return result;
        }

        if (whileRunning)
            whileRunning (pid);

        int status = 0;
        waitpid (pid, &status, 0);
        // A death by signal shows as a negative code, never mistaken for a clean exit.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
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
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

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
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    return audio;
}

void setPlain (OSKELDAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameterTree.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float plainValue (OSKELDAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameterTree.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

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

    const auto total = input.getNumSamples() + tailSamples;
    juce::AudioBuffer<float> result (2, total);
    result.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        result.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> block (result.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (block, midi);
    }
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
        writeAudio (inputPath, makeTestSignal (c.channels, 30000, sampleRate), sampleRate, c.inputBits);
        // The input as the renderer will see it, after the file's quantisation.
        const auto input = readAudio (inputPath);

        std::vector<std::string> arguments{
            inputPath.string(), path ("out.wav"), "--bits", "32f", "--force", "--block", std::to_string (c.blockSize)};
        if (c.bpm)
            arguments.insert (arguments.end(), {"--bpm", juce::String (*c.bpm).toStdString()});
        if (c.tailSeconds > 0.0)
            arguments.insert (arguments.end(), {"--tail", juce::String (c.tailSeconds).toStdString()});
        for (const auto& setting : c.settings)
            arguments.insert (arguments.end(), {"--set", setting});

        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "") << "a redirected stderr gets no progress bar";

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
                if (got != expected.getSample (ch, i))
                {
                    ++mismatches;
                    if (firstMismatch < 0)
                        firstMismatch = i;
                }
                const auto dry = i < input.samples.getNumSamples()
                                     ? input.samples.getSample (std::min (ch, input.samples.getNumChannels() - 1), i)
                                     : 0.0f;
                changedByEffect = std::max (changedByEffect, std::abs (got - dry));
            }
        EXPECT_EQ (mismatches, 0) << "first differing sample: " << firstMismatch;
        EXPECT_GT (changedByEffect, 0.01f) << "the output should not be the dry input";
    }
}

//==============================================================================
struct ErrorCase
{
    const char* name;
    std::vector<std::string> arguments; // {dir} stands for the test folder
    const char* message;                // expected part of the error line
};

TEST_F (RenderToolTest, BadInputFailsWithOneLineAndWritesNothing)
{
    constexpr double sampleRate = 48000.0;
    writeAudio (dir / "in.wav", makeTestSignal (1, 4800, sampleRate), sampleRate, 16);
    writeAudio (dir / "three.wav", makeTestSignal (3, 4800, sampleRate), sampleRate, 16);
    writeFile (dir / "existing.wav", "keep me");
    writeFile (dir / "text.wav", "this is not audio, whatever its name says\n");
    // The plug-in's header, then a document that is not its state.
    const char wrongDocument[] = "VC2!\x0b\0\0\0<garbage/>";
    writeFile (dir / "wrong-document.state", std::string (wrongDocument, sizeof (wrongDocument)));
    writeFile (dir / "noise.state", "\x01\x02 definitely not a state");
    {
        juce::MemoryBlock foreign;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMEONE_ELSES_PLUGIN"), foreign);
        writeFile (dir / "foreign.state",
                   std::string (static_cast<const char*> (foreign.getData()), foreign.getSize()));
    }
    const auto before = filesIn (dir);

    const std::vector<ErrorCase> cases{
        {"unknown parameter", {"{dir}/in.wav", "{dir}/out.wav", "--set", "depth=3"}, "unknown parameter 'depth'"},
        {"unknown parameter lists the ids", {"{dir}/in.wav", "{dir}/out.wav", "--set", "x=1"}, "speedSynced"},
        {"above range", {"{dir}/in.wav", "{dir}/out.wav", "--set", "feedback=100.5"}, "out of range 0..100 %"},
        {"below range", {"{dir}/in.wav", "{dir}/out.wav", "--set", "output=-25"}, "out of range -24..24 dB"},
        {"not a number", {"{dir}/in.wav", "{dir}/out.wav", "--set", "mix=50%"}, "'50%' is not a number"},
        {"bad switch word", {"{dir}/in.wav", "{dir}/out.wav", "--set", "sync=yes"}, "not one of on, off"},
        {"unknown division", {"{dir}/in.wav", "{dir}/out.wav", "--set", "speedSynced=1/5"}, "neither a division"},
        {"division index too high", {"{dir}/in.wav", "{dir}/out.wav", "--set", "speedSynced=19"}, "out of range 0..18"},
        {"fractional division index", {"{dir}/in.wav", "{dir}/out.wav", "--set", "speedSynced=2.5"}, "neither"},
        {"missing input", {"{dir}/missing.wav", "{dir}/out.wav"}, "cannot read input '{dir}/missing.wav'"},
        {"input is a folder", {"{dir}", "{dir}/out.wav"}, "it is a folder"},
        {"not audio", {"{dir}/text.wav", "{dir}/out.wav"}, "unsupported input"},
        {"three channels", {"{dir}/three.wav", "{dir}/out.wav"}, "3 channels (mono or stereo only)"},
        {"output is the input", {"{dir}/in.wav", "{dir}/in.wav"}, "is the input file"},
        {"output is the input, spelled differently",
         {"{dir}/in.wav", "{dir}/../work/./in.wav", "--force"},
         "is the input file"},
        {"output exists", {"{dir}/in.wav", "{dir}/existing.wav"}, "exists (use --force"},
        {"state file exists", {"{dir}/in.wav", "{dir}/out.wav", "--save-state", "{dir}/existing.wav"}, "exists"},
        {"output folder missing", {"{dir}/in.wav", "{dir}/nowhere/out.wav"}, "does not exist"},
        {"state of noise", {"{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/noise.state"}, "rejected"},
        {"state with another document",
         {"{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/wrong-document.state"},
         "rejected"},
        {"another plug-in's state", {"{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/foreign.state"}, "rejected"},
        {"missing state", {"{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/none.state"}, "cannot read state"},
        {"float FLAC", {"{dir}/in.wav", "{dir}/out.flac", "--bits", "32f"}, "FLAC output supports --bits 16 or 24"},
        {"float AIFF", {"{dir}/in.wav", "{dir}/out.aif", "--bits", "32f"}, "AIFF output supports --bits 16 or 24"},
        {"unknown extension", {"{dir}/in.wav", "{dir}/out.mp3"}, "cannot tell the output format"},
        {"unknown format", {"{dir}/in.wav", "{dir}/out.wav", "--format", "ogg"}, "not one of wav, aiff, flac"},
        {"unknown bits", {"{dir}/in.wav", "{dir}/out.wav", "--bits", "8"}, "not one of 16, 24, 32f"},
        {"zero block", {"{dir}/in.wav", "{dir}/out.wav", "--block", "0"}, "--block: 0 is out of range"},
        {"negative tail", {"{dir}/in.wav", "{dir}/out.wav", "--tail", "-1"}, "--tail: -1 is out of range"},
        {"bpm not a number", {"{dir}/in.wav", "{dir}/out.wav", "--bpm", "fast"}, "--bpm: 'fast' is not a number"},
        {"unknown option", {"{dir}/in.wav", "{dir}/out.wav", "--wet", "3"}, "unknown option '--wet'"},
        {"missing output", {"{dir}/in.wav"}, "expected an input and an output"},
    };

    const auto dirText = dir.string();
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
        EXPECT_NE (result.exitCode, 0);
        EXPECT_NE (result.err.find (substitute (c.message)), std::string::npos) << result.err;
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ (filesIn (dir), before);
        EXPECT_EQ (readFile (dir / "existing.wav"), "keep me");

        // A stray file would make every later case fail too; only this one should.
        for (const auto& name : filesIn (dir))
            if (before.count (name) == 0)
                fs::remove_all (dir / name);
    }
}

TEST_F (RenderToolTest, StopSignalLeavesNoFileBehind)
{
    writeAudio (dir / "in.wav", makeTestSignal (2, 4410, 44100.0), 44100.0, 16);
    const auto before = filesIn (dir);

    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE (signalNumber);
        // An hour of tail keeps the render busy far longer than the test waits.
        const auto result =
            run ({path ("in.wav"), path ("out.wav"), "--tail", "3600", "--save-state", path ("saved.state")},
                 [&] (pid_t pid)
                 {
                     const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
                     while (!hasPartialFile (dir) && std::chrono::steady_clock::now() < deadline)
                         std::this_thread::sleep_for (std::chrono::milliseconds (10));
                     EXPECT_TRUE (hasPartialFile (dir)) << "the render never started writing";
                     std::this_thread::sleep_for (std::chrono::milliseconds (100));
                     kill (pid, signalNumber);
                 });

        EXPECT_EQ (result.exitCode, 128 + signalNumber) << result.err;
        EXPECT_NE (result.err.find ("interrupted"), std::string::npos) << result.err;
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

        OSKELDAudioProcessor reference;
        std::map<juce::String, float> expected;
        for (auto* parameter : reference.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                expected[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getDefaultValue());
        expected[feedbackID] = 70.0f;
        expected[syncID] = 1.0f;
        expected[speedSyncedID] = 14.0f;
        expected[outputID] = -3.5f;

        OSKELDAudioProcessor plugin;
        setPlain (plugin, mixID, 12.0f); // must be overwritten by the state's default
        const auto bytes = readFile (dir / "renderer.state");
        ASSERT_FALSE (bytes.empty());
        plugin.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
        for (const auto& [id, value] : expected)
            EXPECT_FLOAT_EQ (plainValue (plugin, id), value) << id;
    }

    // Plug-in to renderer: the block comes back unchanged, and --set wins over it.
    {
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
        EXPECT_EQ (readFile (dir / "roundtrip.state"), pluginState);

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

TEST_F (RenderToolTest, HelpNamesEveryOptionAndParameter)
{
    const auto result = run ({"--help"});
    ASSERT_EQ (result.exitCode, 0) << result.err;

    OSKELDAudioProcessor processor;
    std::vector<std::string> words{"--set",  "--state",  "--save-state", "--block", "--bpm",
                                   "--tail", "--format", "--bits",       "--force", "--help"};
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            words.push_back ("\n  " + ranged->getParameterID().toStdString() + " ");
    for (const auto& name : processor.divisionNames)
        words.push_back ("\"" + name + "\"");

    for (const auto& word : words)
        EXPECT_NE (result.out.find (word), std::string::npos) << word;
}
} // namespace

int main (int argc, char** argv)
{
    // The processors made in-process need a message manager, as in a host.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
