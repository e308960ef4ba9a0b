/*
 * Renders an input audio file offline through the plug-in's processor and writes the result,
 * optionally with the state it used. render() first checks parameter values, automation, output
 * format, input, path clashes and writability, then loads preset, state file and --set values in
 * that order, captures the state, applies the automation's start values and prepares the
 * processor. Its block loop reads input (silence past its end, for the tail), runs the processor
 * with RenderPlayHead reporting position and tempo, tracks the peak and writes through the writer
 * into a PendingFile. The stop handler only sets renderStopSignal, which the loop polls; on a stop
 * or an exception the PendingFile destructors delete the temporaries, and only a finished render
 * commits them.
 */
#include "Renderer.h"

#include "StateCodec.h"

#include "PluginProcessor.h"
#include "RenderAutomation.h"
#include "RenderInput.h"
#include "RenderParameters.h"
#include "RenderPresets.h"
#include "VstPreset.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

// Written from a signal handler, so it is a volatile sig_atomic_t, the type the C standard lets a
// handler write; render() polls it between blocks instead of stopping inside processing.
volatile std::sig_atomic_t renderStopSignal = 0;

namespace
{
// Only records which signal arrived; all cleanup happens once render() sees the nonzero value.
extern "C" void onStopSignal (int signalNumber) { renderStopSignal = signalNumber; }

// The plug-in replaces its whole state tree when it accepts a state, so a mark
// left on the old tree disappears exactly when the state was taken.
const juce::Identifier acceptanceMark{"quillmothRenderProbe"};

// A saved state is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t maxStateFileBytes = 16u << 20;

// Below this length a progress bar would only flicker.
constexpr double progressMinimumSeconds = 5.0;

std::string quoted (const std::string& path) { return "'" + path + "'"; }

// Reports the tempo as a host's transport would while playing from the start.
class RenderPlayHead final : public juce::AudioPlayHead
{
public:
    // An empty tempo makes getPosition report time but no tempo, meter or musical position.
    RenderPlayHead (std::optional<double> tempo, double rate)
        : bpm (tempo)
        , sampleRate (rate)
    {
    }

    // Reports the sample position that processBlockWithAutomation stores before each processBlock
    // call. With a tempo the PPQ position counts quarter notes from the start: 3 s at 120 bpm
    // gives 3 * 120 / 60 = 6.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto seconds = static_cast<double> (position) / sampleRate;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        if (bpm)
        {
            info.setBpm (*bpm);
            info.setTimeSignature (TimeSignature{4, 4});
            info.setPpqPosition (seconds * *bpm / 60.0);
        }
        return info;
    }

    std::optional<double> bpm;
    double sampleRate;
    juce::int64 position = 0;
};

// A file written under a hidden temporary name beside its destination and moved
// into place only when complete; otherwise it is removed again.
class PendingFile
{
public:
    // The temporary sits in the destination's own folder so commit() renames within one
    // filesystem; the random hex suffix keeps two renders to the same destination from sharing a
    // temporary.
    explicit PendingFile (const fs::path& destination)
        : target (destination)
        , temporary (destination.parent_path() /
                     ("." + destination.filename().string() + ".partial-" +
                      juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString()))
    {
    }

    // Runs on every exit path, including exceptions and signal stops, so an uncommitted file does
    // not stay on disk.
    ~PendingFile()
    {
        std::error_code ignored;
        if (!committed)
            fs::remove (temporary, ignored);
    }

    const fs::path& path() const { return temporary; }

    // When the rename fails it throws before committed is set, so the destructor still removes the
    // temporary.
    void commit()
    {
        std::error_code error;
        fs::rename (temporary, target, error);
        if (error)
            throw RenderError ("cannot move the finished file to " + quoted (target.string()) + ": " + error.message());
        committed = true;
    }

private:
    fs::path target;
    fs::path temporary;
    bool committed = false;

    // Copying is deleted because two copies would both remove, or both rename, the same temporary.
    PendingFile (const PendingFile&) = delete;
    PendingFile& operator= (const PendingFile&) = delete;
};

// Draws a one-line progress bar on stderr, redrawn in place with a carriage return.
class ProgressBar
{
public:
    // Shown only when stderr is a terminal and the render is longer than progressMinimumSeconds:
    // 220500 samples at 44100 Hz is exactly 5.0 s and gets no bar.
    ProgressBar (juce::int64 total, double rate)
        : totalSamples (total)
        , sampleRate (rate)
        , enabled (isatty (STDERR_FILENO) != 0 && static_cast<double> (total) / rate > progressMinimumSeconds)
    {
    }

    void update (juce::int64 done)
    {
        if (!enabled)
            return;
        // Redraws only when the whole percentage changes. Example: 1323000 of 2646000 samples
        // gives 50 percent and 50 * 40 / 100 = 20 filled cells. The max with 1 keeps a zero total
        // from dividing by zero.
        const auto percent = static_cast<int> (done * 100 / std::max<juce::int64> (totalSamples, 1));
        if (percent == lastPercent)
            return;
        lastPercent = percent;

        constexpr int width = 40;
        const auto filled = percent * width / 100;
        std::cerr << "\r[" << std::string (static_cast<size_t> (filled), '#')
                  << std::string (static_cast<size_t> (width - filled), '.') << "] " << std::setw (3) << percent
                  << "%  " << std::fixed << std::setprecision (1) << static_cast<double> (done) / sampleRate << " / "
                  << static_cast<double> (totalSamples) / sampleRate << " s" << std::flush;
    }

    ~ProgressBar() { finish(); }

    // Ends the bar's line, so that whatever follows starts on a line of its own.
    void finish()
    {
        // Prints the newline only if a bar was drawn, and clears enabled so the destructor's
        // second call does nothing.
        if (enabled && lastPercent >= 0)
            std::cerr << '\n' << std::flush;
        enabled = false;
    }

private:
    juce::int64 totalSamples;
    double sampleRate;
    bool enabled;
    int lastPercent = -1;
};

// lexically_normal removes "." and ".." parts without touching the filesystem, so it also works
// for outputs that do not exist yet.
fs::path absolutePath (const std::string& path) { return fs::absolute (fs::path (path)).lexically_normal(); }

// fs::equivalent needs both paths to exist, so when one is missing the resolved paths are compared
// instead, following links in whatever part of each path exists.
bool sameFile (const fs::path& a, const fs::path& b)
{
    std::error_code error;
    if (fs::exists (a, error) && fs::exists (b, error))
        return fs::equivalent (a, b, error);
    return fs::weakly_canonical (a, error) == fs::weakly_canonical (b, error);
}

void checkReadable (const fs::path& path, const std::string& what, const std::string& given)
{
    std::error_code error;
    if (!fs::exists (path, error))
        throw RenderError ("cannot read " + what + " " + quoted (given) + ": no such file");
    if (fs::is_directory (path, error))
        throw RenderError ("cannot read " + what + " " + quoted (given) + ": it is a folder");
    // Opening a stream comes last so that a missing file or a folder gets its own message rather
    // than a system error text.
    if (std::ifstream probe (path, std::ios::binary); !probe)
        throw RenderError ("cannot read " + what + " " + quoted (given) + ": " + std::strerror (errno));
}

// Refuses destinations that would lose data or cannot be written.
void checkWritable (const fs::path& path, const std::string& what, const std::string& given, bool force)
{
    std::error_code error;
    const auto folder = path.parent_path();
    // The folder must already exist; it is never created here.
    if (!fs::is_directory (folder, error))
        throw RenderError (what + " folder " + quoted (folder.string()) + " does not exist");
    if (fs::is_directory (path, error))
        throw RenderError (what + " " + quoted (given) + " is a folder");
    if (fs::exists (path, error) && !force)
        throw RenderError (what + " " + quoted (given) + " exists (use --force to overwrite it)");
    // Write permission is checked on the folder, because the file is written there under a
    // temporary name and renamed into place.
    if (access (folder.c_str(), W_OK) != 0)
        throw RenderError ("cannot write to folder " + quoted (folder.string()) + ": " + std::strerror (errno));
}

OutputFormat formatFromExtension (const fs::path& path)
{
    // Case does not matter, so "Mix.WAV" maps to wav; any other extension leaves the format
    // undecided for the caller to reject.
    const auto extension = juce::String (path.extension().string()).toLowerCase();
    if (extension == ".wav" || extension == ".wave")
        return OutputFormat::wav;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return OutputFormat::aiff;
    if (extension == ".flac")
        return OutputFormat::flac;
    return OutputFormat::fromExtension;
}

int bitsOf (SampleFormat format)
{
    switch (format)
    {
    case SampleFormat::int16:
        return 16;
    case SampleFormat::int24:
        return 24;
    case SampleFormat::float32:
        return 32;
    }
    // Reached only for a value outside the listed enumerators, each of which returns its own
    // width.
    return 24;
}

juce::AudioFormat& outputFormatFor (juce::AudioFormatManager& formats, const RenderOptions& options,
                                    const fs::path& output)
{
    // An explicit --format wins over the extension, so "out.raw" with --format wav is accepted
    // while "out.raw" alone is a usage error.
    auto format = options.format;
    if (format == OutputFormat::fromExtension)
        format = formatFromExtension (output);

    const char* name = nullptr;
    const char* extension = nullptr;
    switch (format)
    {
    case OutputFormat::wav:
        name = "WAV";
        extension = ".wav";
        break;
    case OutputFormat::aiff:
        name = "AIFF";
        extension = ".aiff";
        break;
    case OutputFormat::flac:
        name = "FLAC";
        extension = ".flac";
        break;
    case OutputFormat::fromExtension:
        throw UsageError ("cannot tell the output format from " + quoted (options.outputPath) +
                          "; name it .wav, .aiff or .flac, or use --format");
    }

    // Looked up by its canonical extension among the formats the manager registered, so a missing
    // one is reported as absent from the build rather than as a usage mistake.
    auto* audioFormat = formats.findFormatForFileExtension (extension);
    if (audioFormat == nullptr)
        throw RenderError (std::string (name) + " output is not available in this build");

    // 32-bit samples are only meaningful as floats, which only WAV stores here.
    const auto bits = bitsOf (options.sampleFormat);
    // Example: --bits 32f with an .aiff or .flac output is a usage error; for WAV the format's own
    // list of depths must still contain 32.
    if (options.sampleFormat == SampleFormat::float32 && format != OutputFormat::wav)
        throw UsageError (std::string (name) + " output supports --bits 16 or 24, not 32f");
    if (!audioFormat->getPossibleBitDepths().contains (bits))
        throw RenderError (std::string (name) + " output does not support " + std::to_string (bits) + " bits");
    return *audioFormat;
}

std::string readStateFile (const fs::path& path, const std::string& given)
{
    checkReadable (path, "state", given);
    std::error_code error;
    // Files over 16 MiB are refused before reading, so a wrongly chosen large file is never loaded
    // into memory.
    if (fs::file_size (path, error) > maxStateFileBytes)
        throw RenderError ("state " + quoted (given) + " was rejected by the plug-in: far too large for a state");

    std::ifstream in (path, std::ios::binary);
    std::ostringstream bytes;
    // Reads the whole file through its stream buffer; only bad() counts as failure, so an empty
    // file still reaches loadState to be judged there.
    bytes << in.rdbuf();
    if (in.bad())
        throw RenderError ("cannot read state " + quoted (given) + ": " + std::strerror (errno));
    return bytes.str();
}

std::string asBytes (const juce::MemoryBlock& block) { return {block.begin(), block.getSize()}; }

// A VST3 preset (a factory one, or one a host saved) holds the plug-in's state in its
// component chunk; anything else is taken for a state as the plug-in saves it.
std::string stateInStateFile (const std::string& bytes, const std::string& given)
{
    // rfind with position 0 only tests whether the bytes start with the header ID.
    if (bytes.rfind (vstPresetHeaderId, 0) != 0)
        return bytes;
    try
    {
        return asBytes (pluginStateFromVstPreset (juce::MemoryBlock (bytes.data(), bytes.size())));
    }
    catch (const VstPresetError& error)
    {
        // Re-thrown as RenderError so the caller reports it like any other bad input file, with
        // the file named.
        throw RenderError ("VST3 preset " + quoted (given) + " cannot be loaded: " + error.what());
    }
}

void loadState (OSKELDAudioProcessor& processor, const std::string& bytes, const std::string& given)
{
    // The codec names what is wrong with a damaged block; the plug-in itself only ignores it.
    const auto read =
        StateCodec::read (bytes.data(), static_cast<int> (bytes.size()), processor.parameterTree.state.getType());
    if (!read.accepted())
        throw RenderError ("state " + quoted (given) + " was rejected by the plug-in: " + read.error.toStdString());

    // Set anew on each call, because a tree installed by an earlier accepted load no longer
    // carries it.
    processor.parameterTree.state.setProperty (acceptanceMark, true, nullptr);
    processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    if (processor.parameterTree.state.hasProperty (acceptanceMark))
        throw RenderError ("state " + quoted (given) + " was rejected by the plug-in (not a saved " +
                           processor.getName().toStdString() + " state)");
}

void writeBytes (const fs::path& path, const juce::MemoryBlock& block)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (static_cast<const char*> (block.getData()), static_cast<std::streamsize> (block.getSize()));
    // Closing before the check makes a failed final flush count as a write error.
    out.close();
    if (!out)
        throw RenderError ("cannot write " + quoted (path.string()) + ": " + std::strerror (errno));
}

std::string interruptedMessage (int signalNumber)
{
    // Any signal other than SIGINT or SIGTERM is named SIGHUP, the only other one
    // installStopHandlers catches.
    const char* name = signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP";
    return std::string ("interrupted by ") + name + "; nothing written";
}

// A --set value is part of the command line, so every one is checked before any file
// is touched; none is applied until all are good, so a typo in the last one cannot
// leave a half-configured processor behind.
std::vector<std::pair<std::string, float>> plainSettings (OSKELDAudioProcessor& processor, const RenderOptions& options)
{
    std::vector<std::pair<std::string, float>> values;
    for (const auto& [id, text] : options.settings)
        values.emplace_back (id, parsePlainValue (processor, id, text));
    return values;
}

// Runs one block, with the automated values set the way options.automationTiming
// says (split where automation points lie in it, or whole).
void processBlockWithAutomation (OSKELDAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                 juce::MidiBuffer& midi, RenderPlayHead& playHead, const RenderAutomation& automation,
                                 juce::int64 position)
{
    const auto end = position + buffer.getNumSamples();
    if (automation.empty())
    {
        // Without automation the block runs whole, with the play head at its first sample.
        playHead.position = position;
        processor.processBlock (buffer, midi);
        return;
    }

    // If partEnd (1024, 1536) returned 1300, a 512-sample block at 1024 would run as buffer
    // samples 0 to 275 and then 276 to 511, each after its own applied values.
    for (auto start = position; start < end;)
    {
        const auto stop = automation.partEnd (start, end);
        automation.applyForPart (start, stop);
        // The part refers to the block's own channel memory at an offset, so processing it writes
        // straight into buffer without a copy.
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                       static_cast<int> (start - position), static_cast<int> (stop - start));
        // The play head reports the part's own first sample, not the block's.
        playHead.position = start;
        processor.processBlock (part, midi);
        start = stop;
    }
}

InputAudio openInput (juce::AudioFormatManager& formats, const fs::path& path, const std::string& given)
{
    checkReadable (path, "input", given);
    const juce::File file (path.string());
    auto input = openInputAudio (
        formats, [&file]() -> std::unique_ptr<juce::InputStream> { return file.createInputStream(); }, given);
    // A file shorter than its header claims only draws a warning; the render goes on with the
    // audio that is there.
    if (input.isShorterThanClaimed())
        std::cerr << "quillmoth-render: " << shortInputWarning (input, given) << '\n';
    return input;
}
} // namespace

void installStopHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    // The value-initialised struct leaves sa_flags at zero, and the empty mask blocks no other
    // signals while the handler runs.
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
    // A closed terminal should not leave a partial file behind either.
    sigaction (SIGHUP, &action, nullptr);
}

int render (const RenderOptions& options)
{
    OSKELDAudioProcessor processor;
    // Parameter values and automation are checked before any file is opened, so a typo costs
    // nothing.
    const auto values = plainSettings (processor, options);
    auto lanes = checkAutomation (processor, options.automations);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto input = absolutePath (options.inputPath);
    const auto output = absolutePath (options.outputPath);

    // The output format is settled before the input is opened, so a bad output name is reported
    // even when the input is missing.
    auto& outputFormat = outputFormatFor (formats, options, output);
    const auto source = openInput (formats, input, options.inputPath);
    auto& reader = *source.reader;
    // Checked after the input has been opened, so it is known to exist and fs::equivalent can see
    // through links to it.
    if (sameFile (input, output))
        throw RenderError ("output " + quoted (options.outputPath) + " is the input file");
    checkWritable (output, "output", options.outputPath, options.force);

    std::optional<fs::path> stateOutput;
    if (!options.saveStatePath.empty())
    {
        stateOutput = absolutePath (options.saveStatePath);
        // The state file may be neither the input nor the rendered output.
        if (sameFile (*stateOutput, input) || sameFile (*stateOutput, output))
            throw RenderError ("--save-state " + quoted (options.saveStatePath) + " is the input or output file");
        checkWritable (*stateOutput, "state file", options.saveStatePath, options.force);
    }

    const auto sampleRate = reader.sampleRate;
    const auto blockSize = options.blockSize;

    // A mono input runs as mono in, stereo out; the output is always written with two channels.
    if (reader.numChannels == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        if (!processor.setBusesLayout (layout))
            throw RenderError ("the plug-in refused a mono input");
    }

    // A preset is where the settings start; --state and --set apply after it.
    if (!options.presetName.empty())
        loadState (processor, asBytes (factoryPresetState (options.presetName)), "preset " + options.presetName);
    if (!options.statePath.empty())
        loadState (
            processor,
            stateInStateFile (readStateFile (absolutePath (options.statePath), options.statePath), options.statePath),
            options.statePath);
    // Applied after the preset and the state, in command-line order.
    for (const auto& [id, value] : values)
        applyPlainValue (processor, id, value);

    juce::MemoryBlock savedState;
    // Captured before the automation sets its start values, so the saved state holds the preset,
    // state file and --set values rather than automated ones.
    if (stateOutput)
        processor.getStateInformation (savedState);

    // Automated parameters start at their first value, before the processor is prepared,
    // as a host sets them when it locates to the start.
    const RenderAutomation automation (std::move (lanes), sampleRate, options.automationTiming);
    automation.applyAt (0);

    const auto inputLength = source.length;
    // Example: a 2.5 s tail at 44100 Hz adds llround (110250.0) = 110250 samples after the input.
    const auto tailLength = static_cast<juce::int64> (std::llround (options.tailSeconds * sampleRate));
    const auto totalLength = inputLength + tailLength;

    RenderPlayHead playHead (options.bpm, sampleRate);
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    // The processor is told the largest block it will get; the final block and automation parts
    // may be shorter.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Declared before writer, so on any early return or exception the writer is destroyed first
    // and closes its stream before this destructor removes the temporary.
    PendingFile audioFile (output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (juce::File (audioFile.path().string()));
        if (!stream->openedOk())
            throw RenderError ("cannot write " + quoted (options.outputPath) + ": " +
                               stream->getStatus().getErrorMessage().toStdString());

        // Level 5 is FLAC's own default balance of size and speed; the others ignore it.
        const auto quality = outputFormat.getQualityOptions().size() > 5 ? 5 : 0;
        writer.reset (
            outputFormat.createWriterFor (stream.get(), sampleRate, 2, bitsOf (options.sampleFormat), {}, quality));
        if (writer == nullptr)
            throw RenderError ("cannot write " + outputFormat.getFormatName().toStdString() + " at " +
                               juce::String (sampleRate).toStdString() + " Hz");
        // Released only after createWriterFor succeeded; on the failure paths above the unique_ptr
        // still owns and closes the stream.
        stream.release(); // now owned by the writer
    }

    // Two channels to match the stereo output bus and the two-channel writer.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    ProgressBar progress (totalLength, sampleRate);
    float peak = 0.0f;

    for (juce::int64 position = 0; position < totalLength && renderStopSignal == 0; position += blockSize)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, totalLength - position));
        // Keeps the allocation when the last block shrinks; clear() leaves every sample not read
        // from the input silent.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();

        // Example: with 1000 input samples and 512-sample blocks, the block at 512 reads 488
        // samples and leaves 24 zeros; blocks past 1000 read none, so the tail is the processor's
        // response to silence.
        const auto fromInput = static_cast<int> (std::clamp<juce::int64> (inputLength - position, 0, n));
        if (fromInput > 0 && !reader.read (&buffer, 0, fromInput, position, true, true))
            throw RenderError ("cannot read input " + quoted (options.inputPath) + " at sample " +
                               std::to_string (position));

        processBlockWithAutomation (processor, buffer, midi, playHead, automation, position);

        // Measured after processing, across both channels, for the clipping warning below.
        for (int ch = 0; ch < 2; ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
        if (!writer->writeFromAudioSampleBuffer (buffer, 0, n))
            throw RenderError ("cannot write " + quoted (options.outputPath) + " (disk full?)");

        progress.update (position + n);
    }

    progress.finish();
    processor.releaseResources();
    processor.setPlayHead (nullptr);

    // Checked before the header is finished; returning leaves the temporary to the PendingFile
    // destructor, with exit code 128 plus the signal, for example 130 for SIGINT.
    if (renderStopSignal != 0)
    {
        std::cerr << "quillmoth-render: " << interruptedMessage (renderStopSignal) << '\n';
        return 128 + renderStopSignal;
    }

    // Destroying the writer finishes and closes the file, which has to happen before commit()
    // renames it.
    writer.reset(); // completes the header
    std::optional<PendingFile> stateFile;
    if (stateOutput)
    {
        stateFile.emplace (*stateOutput);
        writeBytes (stateFile->path(), savedState);
    }

    // A signal arriving while the header or the state file is written still discards both files,
    // since neither has been committed.
    if (renderStopSignal != 0)
    {
        std::cerr << "quillmoth-render: " << interruptedMessage (renderStopSignal) << '\n';
        return 128 + renderStopSignal;
    }

    // The audio file is committed first; if its rename throws, the state file is never committed
    // and its temporary is removed.
    audioFile.commit();
    if (stateFile)
        stateFile->commit();

    // Float output keeps samples above 1.0, so only the integer formats warn.
    if (options.sampleFormat != SampleFormat::float32 && peak > 1.0f)
        std::cerr << "quillmoth-render: warning: the output clipped (peak " << std::fixed << std::setprecision (1)
                  << juce::Decibels::gainToDecibels (peak) << " dBFS); lower it with --set output=...\n";
    return 0;
}
