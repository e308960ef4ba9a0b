// The factory presets as hosts meet them: the VST3 .vstpreset files, the presets inside
// the LV2 bundle and the renderer's --preset must each load the values the preset source
// gives, and a damaged preset file must change nothing.
#include "HostedPlugin.h"
#include "WavFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <set>

using namespace quillmoth_host;

namespace
{
// One preset as read from the JSON source, before any plug-in has seen it.
struct SourcePreset
{
    juce::String name;
    juce::String description;
    std::vector<float> normalised; // in the plug-in's parameter order
};

// Read here on their own, not through the generator's code, so that a fault in how the
// generator reads the source cannot hide itself.
const char* const divisionNames[] = {"1/64 T", "1/64",   "1/64 D", "1/32 T", "1/32",  "1/32 D", "1/16 T",
                                     "1/16",   "1/16 D", "1/8 T",  "1/8",    "1/8 D", "1/4 T",  "1/4",
                                     "1/4 D",  "1/2 T",  "1/2",    "1/2 D",  "1 BAR"};

// Maps one source setting to a normalised value. Sync is 1 only for the text "on", speedSynced is
// the index of its division name over 18, and any other parameter is linear over its range. For
// example, "1/4" is index 13, giving 13/18 ≈ 0.7222, and an output of 6 maps to (6 + 24) / 48 =
// 0.625.
float normalisedSourceValue (const ParameterInfo& info, const juce::var& value)
{
    const juce::String id (info.id);
    if (id == "sync")
        return value.toString() == "on" ? 1.0f : 0.0f;
    if (id == "speedSynced")
    {
        for (int i = 0; i < (int) std::size (divisionNames); ++i)
            if (value.toString() == divisionNames[i])
                return (float) i / 18.0f;
        // An unknown name yields -1, outside [0, 1], so the later value comparison fails as well.
        ADD_FAILURE() << "unknown division " << value.toString();
        return -1.0f;
    }
    return ((float) (double) value - info.minimum) / (info.maximum - info.minimum);
}

// Parsed once per process, with one value per expectedParameters entry in that order for every
// preset. A file that does not parse, or has no "presets" array, gives an empty list, which each
// test that needs presets asserts against.
const std::vector<SourcePreset>& sourcePresets()
{
    static const std::vector<SourcePreset> presets = []
    {
        std::vector<SourcePreset> result;
        // QUILLMOTH_PRESET_SOURCE is the path of the JSON source, fixed at build time.
        const auto root = juce::JSON::parse (juce::File (QUILLMOTH_PRESET_SOURCE));
        if (const auto* list = root.getProperty ("presets", {}).getArray())
            for (const auto& entry : *list)
            {
                SourcePreset preset{
                    entry.getProperty ("name", {}).toString(), entry.getProperty ("description", {}).toString(), {}};
                const auto settings = entry.getProperty ("settings", {});
                for (const auto& info : expectedParameters())
                    preset.normalised.push_back (normalisedSourceValue (info, settings.getProperty (info.id, {})));
                result.push_back (preset);
            }
        return result;
    }();
    return presets;
}

juce::File vst3PresetFolder()
{
    // The built files, unless the install test points at installed copies.
    if (const auto* installed = std::getenv ("QUILLMOTH_VST3_PRESETS"))
        return juce::File (installed);
    return juce::File (QUILLMOTH_VST3_PRESET_DIR);
}

// A file that cannot be read records a non-fatal failure and yields an empty block, which then
// fails the caller's later checks.
juce::MemoryBlock fileContent (const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
    return data;
}

// Prepared at 48 kHz with 512-sample blocks, the same as loadPlugin's defaults, and settled once
// so the instance has processed before a test reads it.
std::unique_ptr<juce::AudioPluginInstance> preparedInstance (Format format)
{
    auto instance = loadPlugin (format);
    if (instance != nullptr)
    {
        instance->prepareToPlay (48000.0, 512);
        settle (*instance);
    }
    return instance;
}

// The hosted VST3's preset-file access, through JUCE's host.
struct Vst3PresetAccess : juce::ExtensionsVisitor
{
    // The callback runs only for a VST3 instance. For other formats JUCE calls a different visitor
    // method, which keeps the base's empty body, so use never runs.
    explicit Vst3PresetAccess (std::function<void (const VST3Client&)> useIn)
        : use (std::move (useIn))
    {
    }
    void visitVST3Client (const VST3Client& client) override { use (client); }
    std::function<void (const VST3Client&)> use;
};

// The .vstpreset a hosted VST3 writes of its current state.
juce::MemoryBlock presetWrittenByHost (juce::AudioPluginInstance& instance)
{
    // Stays empty for an instance that is not VST3, because the callback never runs.
    juce::MemoryBlock preset;
    Vst3PresetAccess access ([&] (const auto& client) { preset = client.getPreset(); });
    instance.getExtensions (access);
    return preset;
}

// The .vstpreset layout: a 48-byte header whose last 8 bytes give where the chunk list
// starts; the list is "List", a count, and 20 bytes per chunk (ID, offset, size).
constexpr size_t presetHeaderSize = 48;
// 48 minus 8: the offset of the header's last 8 bytes.
constexpr size_t listOffsetPosition = 40;
// "List" followed by a 4-byte count.
constexpr size_t listHeaderSize = 8;
// A 4-byte ID, then an 8-byte offset and an 8-byte size, both little-endian.
constexpr size_t listEntrySize = 20;

// One chunk of a .vstpreset, found through its chunk list; empty when absent.
juce::MemoryBlock presetChunk (const juce::MemoryBlock& file, const char* id)
{
    // A shorter file cannot hold the list offset, which sits at bytes 40 to 47.
    if (file.getSize() < presetHeaderSize)
        return {};
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + listOffsetPosition);
    // The list header must fit in the file and start with "List" before its count is read.
    if (listOffset + listHeaderSize > file.getSize() || std::memcmp (bytes + listOffset, "List", 4) != 0)
        return {};
    const auto count = (size_t) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);
    // Walks at most count entries and stops at the first one that would run past the end of the
    // file, so an inflated count cannot read beyond the file. The first entry with a matching
    // four-character ID is returned as a copy of the bytes at its offset.
    for (size_t i = 0; i < count && listOffset + listHeaderSize + (i + 1) * listEntrySize <= file.getSize(); ++i)
    {
        const auto* entry = bytes + listOffset + listHeaderSize + i * listEntrySize;
        if (std::memcmp (entry, id, 4) == 0)
            return {bytes + juce::ByteOrder::littleEndianInt64 (entry + 4),
                    (size_t) juce::ByteOrder::littleEndianInt64 (entry + 12)};
    }
    return {};
}

// The plug-in's own state block, which opens a .vstpreset's component state (the VST3
// wrapper's private data follows it); its header gives the text length, 9 bytes less.
juce::MemoryBlock pluginBlockInPreset (const juce::File& file)
{
    // The 8 bytes of magic and length read below, plus one more byte.
    constexpr size_t blockOverhead = 9;
    // presetChunk returns an empty block for an empty file, so an unreadable file gives an empty
    // block here.
    auto block = presetChunk (fileContent (file), "Comp");
    if (block.getSize() < blockOverhead)
        return {};
    // For a text length of 300 the block is trimmed to 309 bytes; a length reaching past the chunk
    // leaves the whole chunk.
    const auto length = juce::ByteOrder::littleEndianInt (block.begin() + 4) + blockOverhead;
    if (length <= block.getSize())
        block.setSize (length);
    return block;
}

// loaded stays false for a non-VST3 instance. The settle runs whether or not loading worked, so a
// test reading values afterwards sees whatever reached the parameters.
bool loadVstPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    bool loaded = false;
    Vst3PresetAccess access ([&] (const auto& client) { loaded = client.setPreset (file); });
    instance.getExtensions (access);
    settle (instance);
    return loaded;
}
} // namespace

// Requires 10 to 14 presets, one of them named "Default" holding each parameter's default. For
// lfo, the default of 4 must come out as (4 - 0.2) / 49.8 ≈ 0.0763.
TEST (FactoryPresetSource, HoldsTenToFourteenPresetsWithADefault)
{
    const auto& presets = sourcePresets();
    EXPECT_GE (presets.size(), 10u);
    EXPECT_LE (presets.size(), 14u);
    const auto defaultPreset =
        std::find_if (presets.begin(), presets.end(), [] (const SourcePreset& p) { return p.name == "Default"; });
    ASSERT_NE (defaultPreset, presets.end());
    for (size_t i = 0; i < expectedParameters().size(); ++i)
    {
        const auto& info = expectedParameters()[i];
        EXPECT_NEAR (defaultPreset->normalised[i], (info.defaultValue - info.minimum) / (info.maximum - info.minimum),
                     1e-6f)
            << info.id;
    }
}

TEST (FactoryPresetsVST3, EveryPresetFileLoadsItsValues)
{
    const auto& presets = sourcePresets();
    ASSERT_FALSE (presets.empty());
    const auto files = vst3PresetFolder().findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    // The folder must hold exactly one .vstpreset per source preset; each file is then looked up
    // by the preset's name.
    EXPECT_EQ ((size_t) files.size(), presets.size())
        << "one file per preset in " << vst3PresetFolder().getFullPathName();

    auto instance = preparedInstance (Format::vst3);
    ASSERT_NE (instance, nullptr);
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        const auto file = vst3PresetFolder().getChildFile (preset.name + ".vstpreset");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        // From a setting unlike any preset, so that every value has to arrive.
        setParameterValues (*instance, steppedSettings (3));
        settle (*instance);
        // setPreset must report success before the values are compared.
        ASSERT_TRUE (loadVstPreset (*instance, fileContent (file)));
        expectParameterValues (*instance, preset.normalised);
    }
}

// Loading a file and writing it back through the hosted plug-in must reproduce the same 48-byte
// header and a byte-identical component chunk.
TEST (FactoryPresetsVST3, FilesHoldWhatTheHostedPluginWritesForTheSameSettings)
{
    auto instance = preparedInstance (Format::vst3);
    ASSERT_NE (instance, nullptr);
    for (const auto& preset : sourcePresets())
    {
        SCOPED_TRACE (preset.name);
        const auto file = fileContent (vst3PresetFolder().getChildFile (preset.name + ".vstpreset"));
        ASSERT_TRUE (loadVstPreset (*instance, file));
        const auto written = presetWrittenByHost (*instance);
        ASSERT_GT (written.getSize(), presetHeaderSize);
        EXPECT_EQ (juce::String (static_cast<const char*> (file.getData()), presetHeaderSize),
                   juce::String (static_cast<const char*> (written.getData()), presetHeaderSize))
            << "header: format, version and class ID";
        const auto ours = presetChunk (file, "Comp");
        // A nonempty chunk is required, so two missing chunks cannot compare equal and pass.
        ASSERT_GT (ours.getSize(), 0u);
        EXPECT_EQ (ours, presetChunk (written, "Comp")) << "the component state is the wrapper's own";
    }
}

TEST (FactoryPresetsVST3, DamagedFilesChangeNothing)
{
    const auto& presets = sourcePresets();
    ASSERT_FALSE (presets.empty());
    // The last preset serves as the undamaged file; the size check covers the byte offsets the
    // damages touch.
    const auto good = fileContent (vst3PresetFolder().getChildFile (presets.back().name + ".vstpreset"));
    ASSERT_GT (good.getSize(), 100u);
    const auto size = good.getSize();
    const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt64 (good.begin() + listOffsetPosition);

    struct Damage
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> apply;
    };
    // The offsets assume the component state begins right after the 48-byte header: byte 48 opens
    // the block's magic, and byte 56, past the magic and length, begins its XML. Setting byte 47,
    // the top byte of the little-endian list offset, to 0x7f makes that offset huge.
    const Damage damages[] = {
        {"empty", [] (juce::MemoryBlock& f) { f.setSize (0); }},
        {"header only", [] (juce::MemoryBlock& f) { f.setSize (presetHeaderSize); }},
        {"cut in the state", [size] (juce::MemoryBlock& f) { f.setSize (size / 2); }},
        {"cut in the chunk list", [size] (juce::MemoryBlock& f) { f.setSize (size - 10); }},
        {"no 'VST3' mark", [] (juce::MemoryBlock& f) { f[0] = 'X'; }},
        {"another plug-in's class ID", [] (juce::MemoryBlock& f) { f[8] = f[8] == 'A' ? 'B' : 'A'; }},
        {"list offset past the end", [] (juce::MemoryBlock& f) { f[listOffsetPosition + 7] = 0x7f; }},
        {"state's XML broken", [] (juce::MemoryBlock& f) { f[presetHeaderSize + 8] = '#'; }},
        {"state's magic number broken", [] (juce::MemoryBlock& f) { f[presetHeaderSize] = 0; }},
        {"chunk list renamed", [listOffset] (juce::MemoryBlock& f) { f[listOffset] = 'l'; }},
    };

    auto instance = preparedInstance (Format::vst3);
    ASSERT_NE (instance, nullptr);
    const auto before = steppedSettings (5);
    // Each damage applies to a fresh copy of the good file and starts from the same values.
    // setPreset's result is ignored; only that every value stays unchanged is checked.
    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.what);
        setParameterValues (*instance, before);
        settle (*instance);
        auto file = good;
        damage.apply (file);
        loadVstPreset (*instance, file);
        expectParameterValues (*instance, before);
    }
}

TEST (FactoryPresetsLV2, BundleListsEveryPresetByItsLabelAndLoadsItsValues)
{
    const auto& presets = sourcePresets();
    ASSERT_FALSE (presets.empty());
    auto instance = preparedInstance (Format::lv2);
    ASSERT_NE (instance, nullptr);

    // JUCE's LV2 host offers a plug-in's presets as its programs.
    std::set<juce::String> labels;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        labels.insert (instance->getProgramName (i));
    std::set<juce::String> names;
    for (const auto& preset : presets)
        names.insert (preset.name);
    // Compared as sets, so the order of programs does not matter but a missing or extra label
    // does. An unnamed program's empty label matches no preset and so fails the check.
    EXPECT_EQ (labels, names) << "every preset once, and no other (no unlabelled one)";

    for (int i = 0; i < instance->getNumPrograms(); ++i)
    {
        const auto name = instance->getProgramName (i);
        SCOPED_TRACE (name);
        const auto preset =
            std::find_if (presets.begin(), presets.end(), [&] (const SourcePreset& p) { return p.name == name; });
        ASSERT_NE (preset, presets.end());
        // Each program starts from steppedSettings (3), unlike any preset, so values left from the
        // previous program cannot pass.
        setParameterValues (*instance, steppedSettings (3));
        settle (*instance);
        // The program change applies the preset's port values; the settle that follows lets them
        // reach the parameters.
        instance->setCurrentProgram (i);
        settle (*instance);
        expectParameterValues (*instance, preset->normalised);
    }
}

namespace
{
// The LV2 presets are port values, so the host sets the parameters one by one; the
// plug-in's block then holds the preset's settings, though a value may differ from the
// .vstpreset's in its last float bit (a parameter already at its value is left alone).
void expectSameSettings (const juce::MemoryBlock& actual, const juce::MemoryBlock& expected)
{
    // Both blocks must hold the same number of PARAM entries, with each expected id exactly once
    // and equal values to within EXPECT_FLOAT_EQ's four units in the last place.
    const auto actualValues = plainValuesInChunk (actual);
    const auto expectedValues = plainValuesInChunk (expected);
    ASSERT_EQ (actualValues.size(), expectedValues.size());
    for (const auto& info : expectedParameters())
    {
        ASSERT_EQ (actualValues.count (info.id), 1u) << info.id;
        EXPECT_FLOAT_EQ (actualValues.at (info.id), expectedValues.at (info.id)) << info.id;
    }
}
} // namespace

TEST (FactoryPresetsLV2, PresetStateHoldsTheSettingsTheVST3FileHolds)
{
    // The LV2 host state carries the plug-in's block; after loading a preset it must hold
    // the settings of the block inside the same preset's .vstpreset.
    auto instance = preparedInstance (Format::lv2);
    ASSERT_NE (instance, nullptr);
    for (int i = 0; i < instance->getNumPrograms(); ++i)
    {
        const auto name = instance->getProgramName (i);
        SCOPED_TRACE (name);
        instance->setCurrentProgram (i);
        settle (*instance);
        juce::MemoryBlock hostState;
        instance->getStateInformation (hostState);
        // The plug-in's block as the LV2 host would save it after this program.
        const auto lv2Block = pluginChunkFromHostState (Format::lv2, hostState);

        // The .vstpreset is found by the program's label; an empty block means that file is
        // missing or unreadable.
        const auto vst3Block = pluginBlockInPreset (vst3PresetFolder().getChildFile (name + ".vstpreset"));
        ASSERT_FALSE (vst3Block.isEmpty());
        expectSameSettings (lv2Block, vst3Block);
    }
}

// Runs the renderer on a short silent file with --preset and --save-state. Its saved state must
// equal the .vstpreset's block byte for byte and hold the same settings as the LV2 program of that
// name. Its values, normalised over each parameter's range, must match the source.
TEST (FactoryPresetsRenderer, EveryPresetStartsFromTheStateItsVST3AndLV2FormsLoad)
{
#ifndef QUILLMOTH_RENDER_PROGRAM
    GTEST_SKIP() << "the renderer is not part of this build";
#else
    // createTempFile only returns an unused path; the directory is created from it.
    const auto folder = juce::File::createTempFile ("quillmoth-preset-render");
    ASSERT_TRUE (folder.createDirectory());
    const auto input = folder.getChildFile ("in.wav");
    ASSERT_TRUE (quillmoth_test::writeShortSilence (input));

    auto lv2 = preparedInstance (Format::lv2);
    ASSERT_NE (lv2, nullptr);
    for (const auto& preset : sourcePresets())
    {
        SCOPED_TRACE (preset.name);
        const auto state = folder.getChildFile ("preset.state");
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray{
            QUILLMOTH_RENDER_PROGRAM, input.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName(),
            "--preset", preset.name, "--save-state", state.getFullPathName(), "--force"}));
        // The output is read before the 60-second wait, so the log is ready for the exit-code
        // failure message.
        const auto log = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (60000));
        ASSERT_EQ (process.getExitCode(), 0u) << log;
        const auto rendered = fileContent (state);

        const auto vst3Block = pluginBlockInPreset (vst3PresetFolder().getChildFile (preset.name + ".vstpreset"));
        ASSERT_FALSE (vst3Block.isEmpty());
        EXPECT_EQ (rendered, vst3Block) << "the renderer's preset is the .vstpreset's state";

        // If several programs share the name, the last one is used.
        int program = -1;
        for (int i = 0; i < lv2->getNumPrograms(); ++i)
            if (lv2->getProgramName (i) == preset.name)
                program = i;
        ASSERT_GE (program, 0);
        lv2->setCurrentProgram (program);
        settle (*lv2);
        juce::MemoryBlock hostState;
        lv2->getStateInformation (hostState);
        expectSameSettings (pluginChunkFromHostState (Format::lv2, hostState), rendered);

        const auto values = plainValuesInChunk (rendered);
        for (size_t i = 0; i < expectedParameters().size(); ++i)
        {
            const auto& info = expectedParameters()[i];
            ASSERT_EQ (values.count (info.id), 1u) << info.id;
            // Plain values from the saved state, normalised with the same ranges, must match the
            // source within 1e-5.
            EXPECT_NEAR ((values.at (info.id) - info.minimum) / (info.maximum - info.minimum), preset.normalised[i],
                         1e-5f)
                << info.id;
        }
    }
    folder.deleteRecursively();
#endif
}
