// The factory presets' source file, the preset files made from it and the generator that
// makes them.
#include "FactoryPresets.h"
#include "Lv2BundleData.h"
#include "Lv2Presets.h"
#include "TestHelpers.h"
#include "VstPreset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace
{
// One preset that readFactoryPresets accepts (checked below). Each bad case in the first test is
// this text with one replacement, so the error it gets comes from that single change.
const juce::String validSource = R"({"presets": [{"name": "Test Sweep", "description": "A test.", "settings": {
    "delay": 0, "lfo": 4, "sync": "off", "width": 0, "speed": 0.2, "speedSynced": "1 BAR",
    "feedback": 50, "color": 100, "mix": 50, "output": 0}}]})";

// juce::String::replace changes every occurrence. The EXPECT_TRUE catches a from text that is
// absent: such a case would stay valid and fail only as "(accepted)", hiding the typo.
juce::String validWith (const char* from, const char* to)
{
    EXPECT_TRUE (validSource.contains (from)) << from;
    return validSource.replace (from, to);
}

// Returns the PresetSourceError message, or "(accepted)" when parsing succeeds. Any other
// exception type is not caught here.
std::string sourceError (const juce::String& source)
{
    try
    {
        readFactoryPresets (source);
    }
    catch (const PresetSourceError& error)
    {
        return error.what();
    }
    return "(accepted)";
}

// The presets file the build ships. A bad file throws from here and fails every test that uses it.
std::vector<FactoryPreset> shippedPresets()
{
    return readFactoryPresets (juce::File (QUILLMOTH_PRESET_SOURCE).loadFileAsString());
}

// The first shipped preset as a .vstpreset file. It is the reference copy that the truncation and
// damage test cuts and edits.
juce::MemoryBlock shippedVstPreset()
{
    const auto presets = shippedPresets();
    return vstPresetFile (vst3ComponentState (presets.front().state));
}

// Same pattern as sourceError, for the .vstpreset reader.
std::string vstPresetError (const juce::MemoryBlock& file)
{
    try
    {
        pluginStateFromVstPreset (file);
    }
    catch (const VstPresetError& error)
    {
        return error.what();
    }
    return "(accepted)";
}

struct RunResult
{
    juce::uint32 exitCode = 0;
    juce::String output;
};

// A generator that cannot be started yields exit code 255 with the command line, so the callers'
// exit-code checks fail with a reason. The output is read before the wait, which then gives up
// after 60 seconds.
RunResult runGenerator (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command{QUILLMOTH_PRESET_GENERATOR};
    command.addArray (arguments);
    if (!process.start (command))
        return {255, "could not start " + command.joinIntoString (" ")};
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return {process.getExitCode(), output};
}

// Every file below folder, recursively, keyed by its path relative to folder. Two such maps are
// equal only when the same names hold the same bytes.
std::map<juce::String, juce::MemoryBlock> filesIn (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        file.loadFileAsData (files[file.getRelativePathFrom (folder)]);
    return files;
}

// createTempFile only picks an unused name in the temp directory; the constructor makes a
// directory there. The destructor removes it even when an ASSERT ends the test early.
class TemporaryFolder
{
public:
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    const juce::File folder = juce::File::createTempFile ("quillmoth-presets");
};
} // namespace

// Each case names only a fragment of the expected message, so the message may carry more (the
// preset's number and name, say) around it.
TEST (PresetSource, RefusesABadSourceSayingWhereAndWhy)
{
    struct Case
    {
        const char* what;
        juce::String source;
        const char* expected;
    };
    // A second preset copied from the list's contents, with its name lowercased, is appended
    // before the closing "]}". Because "Test Sweep" and "test sweep" must clash, names are
    // compared without regard to case.
    const juce::String twoPresets = validSource.replace ("]}", ", " +
                                                                   validSource.fromFirstOccurrenceOf ("[", false, false)
                                                                       .upToLastOccurrenceOf ("]", false, false)
                                                                       .replace ("Test Sweep", "test sweep") +
                                                                   "]}");
    // "not JSON" drops the final "]}", leaving the brackets unclosed. "division as an index"
    // writes a number where a division name is required.
    const Case cases[] = {
        {"not JSON", validSource.dropLastCharacters (2), "not valid JSON"},
        {"no presets", R"({"presets": []})", "\"presets\" must be a list of 1 to"},
        {"unknown top-level key", R"({"presets": [], "banks": 1})", "unknown key \"banks\""},
        {"preset not an object", R"({"presets": [3]})", "preset 1 must be an object"},
        {"unknown preset key", validWith ("\"description\"", "\"author\": \"me\", \"description\""),
         "preset 1: unknown key \"author\""},
        {"empty name", validWith ("\"Test Sweep\"", "\"\""), "1 to 32 characters"},
        {"name with a slash", validWith ("Test Sweep", "Test/Sweep"), "only letters, digits"},
        {"name with a trailing space", validWith ("Test Sweep", "Test Sweep "), "trailing"},
        {"name not a text", validWith ("\"Test Sweep\"", "7"), "\"name\" must be a text"},
        {"description on two lines", validWith ("A test.", "A\\ntest."), "one line"},
        {"missing parameter", validWith ("\"mix\": 50, ", ""), "preset 1 (\"Test Sweep\"): no value for \"mix\""},
        {"unknown parameter", validWith ("\"mix\": 50", "\"mix\": 50, \"depth\": 3"), "unknown key \"depth\""},
        {"value above range", validWith ("\"feedback\": 50", "\"feedback\": 100.5"), "out of range 0..100"},
        {"value below range", validWith ("\"output\": 0", "\"output\": -30"), "out of range -24..24"},
        {"value between steps", validWith ("\"lfo\": 4", "\"lfo\": 4.005"), "not a whole number of steps"},
        {"number written as text", validWith ("\"mix\": 50", "\"mix\": \"50\""), "\"mix\" must be a number"},
        {"sync not on or off", validWith ("\"off\"", "\"yes\""), "\"on\" or \"off\""},
        {"division in the wrong case", validWith ("\"1 BAR\"", "\"1 bar\""), "division name"},
        {"division as an index", validWith ("\"1 BAR\"", "18"), "division name"},
        {"two presets with one name", twoPresets, "two presets are called"},
    };
    // sourceError runs a second time only to print the message when the check fails.
    for (const auto& c : cases)
        EXPECT_NE (sourceError (c.source).find (c.expected), std::string::npos)
            << c.what << ": got \"" << sourceError (c.source) << "\"";

    // The unedited source passes, so each refusal above is due to its own edit.
    EXPECT_EQ (sourceError (validSource), "(accepted)");
}

// Each shipped preset's state, loaded into a new processor, must give exactly the listed value of
// all ten parameters. Saving again must give the same bytes, so the stored block and the listed
// values cannot disagree.
TEST (PresetSource, ShippedPresetsHoldThePluginsOwnStateForTheirValues)
{
    const auto presets = shippedPresets();
    ASSERT_GE (presets.size(), 10u);
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        OSKELDAudioProcessor processor;
        processor.setStateInformation (preset.state.getData(), (int) preset.state.getSize());
        ASSERT_EQ (preset.values.size(), 10u);
        for (const auto& [id, value] : preset.values)
            EXPECT_FLOAT_EQ (testing_helpers::parameterValue (processor, id), value) << id;

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_EQ (saved, preset.state) << "a restored preset saves the same block again";
    }

    // "Default" must match the state of a fresh processor byte for byte, not just in its values.
    const auto defaultPreset =
        std::find_if (presets.begin(), presets.end(), [] (const FactoryPreset& p) { return p.name == "Default"; });
    ASSERT_NE (defaultPreset, presets.end());
    OSKELDAudioProcessor fresh;
    juce::MemoryBlock freshState;
    fresh.getStateInformation (freshState);
    EXPECT_EQ (defaultPreset->state, freshState) << "\"Default\" is exactly a new instance";
}

// A .vstpreset starts with "VST3", and at offset 8 holds the component class ID as 32 characters.
// Reading the file back yields the plug-in state it was made from.
TEST (VstPresetFile, ReadsBackThePluginStateItWasMadeFrom)
{
    for (const auto& preset : shippedPresets())
    {
        SCOPED_TRACE (preset.name);
        const auto file = vstPresetFile (vst3ComponentState (preset.state));
        EXPECT_EQ (juce::String (file.begin(), 4), "VST3");
        EXPECT_EQ (juce::String (file.begin() + 8, 32), juce::String (vst3ComponentClassId()));
        EXPECT_EQ (pluginStateFromVstPreset (file), preset.state);
    }
}

// Every prefix shorter than the whole file, the empty one included, must be refused.
TEST (VstPresetFile, RefusesEveryTruncationAndDamageWithAReason)
{
    const auto good = shippedVstPreset();
    for (size_t size = 0; size < good.getSize(); ++size)
    {
        const juce::MemoryBlock cut (good.getData(), size);
        EXPECT_NE (vstPresetError (cut), "(accepted)") << "cut to " << size << " of " << good.getSize() << " bytes";
    }

    // The header is 48 bytes; its last 8 say where the chunk list starts. The component
    // state follows the header.
    constexpr size_t headerSize = 48, listOffsetPosition = 40;
    // The chunk list's position is read from the good file, so the damages below can aim at it
    // whatever the state's size.
    const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt64 (good.begin() + listOffsetPosition);
    struct Damage
    {
        const char* what;
        size_t offset;
        char value;
        const char* expected;
    };
    // Each damage overwrites one byte. For "list offset", position 47 is the top byte of the
    // little-endian 64-bit offset, so 0x40 there makes the offset at least 2^62, far past the
    // file's end.
    const Damage damages[] = {
        {"header mark", 0, 'X', "not a VST3 preset"},
        {"format version", 4, 7, "format version 7"},
        {"class ID", 8, 'Z', "another plug-in"},
        {"list offset", listOffsetPosition + 7, 0x40, "chunk list lies outside the file"},
        {"list mark", listOffset, 'l', "no chunk list"},
        {"list count", listOffset + 4, 0, "counts 0 chunks"},
        {"chunk name", listOffset + 8, 'c', "no component state"},
        {"chunk size", listOffset + 8 + 4 + 8 + 7, 0x10, "outside the preset's data"},
        {"state magic", headerSize, 'x', "not a state of this plug-in"},
        {"state length", headerSize + 7, 0x10, "cut short"},
    };
    for (const auto& damage : damages)
    {
        // A fresh copy for each damage, so only one byte differs from the good file.
        auto file = good;
        file[damage.offset] = damage.value;
        EXPECT_NE (vstPresetError (file).find (damage.expected), std::string::npos)
            << damage.what << ": got \"" << vstPresetError (file) << "\"";
    }
}

// The description holds quotes and a backslash, which must appear escaped in the Turtle string.
// Each port's line pairs its symbol with turtleDecimal of its value, in the exact layout searched
// for. The manifest must name the preset's URI and point to the presets file.
TEST (Lv2PresetTurtle, EscapesTextAndGivesEveryPortItsExactValue)
{
    auto presets = shippedPresets();
    presets.resize (1);
    presets[0].description = R"(Say "hi" \ bye)";
    const auto turtle = lv2PresetsTurtle (presets);
    EXPECT_NE (turtle.find (R"(rdfs:comment "Say \"hi\" \\ bye" ;)"), std::string::npos) << turtle;
    for (const auto& [id, value] : presets[0].values)
        EXPECT_NE (turtle.find ("lv2:symbol \"" + id + "\" ;\n\t\tpset:value " + turtleDecimal (value) + "\n"),
                   std::string::npos)
            << id << " in\n"
            << turtle;

    const auto manifest = lv2PresetManifestEntries (presets);
    EXPECT_NE (manifest.find ("<" + lv2PresetUri (presets[0]) + ">"), std::string::npos);
    EXPECT_NE (manifest.find (std::string ("rdfs:seeAlso <") + lv2PresetsFileName + ">"), std::string::npos);
}

// Each value must read back as the same float and be written in the short form given. For example,
// 0.1f + 0.2f rounds to the float nearest 0.3, so "0.3" suffices. Whole numbers keep one decimal
// ("50.0"), and 1e-7 is written without an exponent.
TEST (Lv2PresetTurtle, DecimalsReadBackAsTheSameFloat)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{0.0f, "0.0"},     {0.2f, "0.2"},        {50.0f, "50.0"},        {-24.0f, "-24.0"},
                 {12.34f, "12.34"}, {0.1f + 0.2f, "0.3"}, {1.0e-7f, "0.0000001"}, {199.99f, "199.99"}};
    for (const auto& c : cases)
    {
        const auto text = turtleDecimal (c.value);
        EXPECT_EQ (std::strtof (text.c_str(), nullptr), c.value) << text;
        EXPECT_EQ (text, c.text);
    }
}

TEST (PresetGenerator, WritesEveryFormatAndDropsStaleFiles)
{
    // A stale .vstpreset is planted first. Afterwards the count of files in vst3 must equal the
    // number of presets, which proves the stale one was removed.
    TemporaryFolder out;
    const auto vst3 = out.folder.getChildFile ("vst3");
    ASSERT_TRUE (vst3.createDirectory());
    ASSERT_TRUE (vst3.getChildFile ("Renamed Long Ago.vstpreset").replaceWithText ("old"));
    const auto result = runGenerator ({QUILLMOTH_PRESET_SOURCE, "--vst3", vst3.getFullPathName(), "--lv2",
                                       out.folder.getChildFile ("lv2").getFullPathName(), "--header",
                                       out.folder.getChildFile ("Presets.h").getFullPathName()});
    ASSERT_EQ (result.exitCode, 0u) << result.output;

    const auto presets = shippedPresets();
    EXPECT_EQ (vst3.findChildFiles (juce::File::findFiles, false).size(), (int) presets.size());
    const auto header = out.folder.getChildFile ("Presets.h").loadFileAsString();
    for (const auto& preset : presets)
    {
        juce::MemoryBlock file;
        ASSERT_TRUE (vst3.getChildFile (juce::String (preset.name) + ".vstpreset").loadFileAsData (file));
        EXPECT_EQ (pluginStateFromVstPreset (file), preset.state) << preset.name;
        EXPECT_TRUE (header.contains ("\"" + juce::String (preset.name) + "\"")) << preset.name;
    }
    // The LV2 files must be byte-identical to what the in-process Turtle functions produce.
    EXPECT_EQ (out.folder.getChildFile ("lv2/presets.ttl").loadFileAsString().toStdString(),
               lv2PresetsTurtle (presets));
    EXPECT_EQ (out.folder.getChildFile ("lv2/manifest.ttl").loadFileAsString().toStdString(),
               lv2ManifestTurtle (presets));
}

// A good run first fills all three outputs (more than ten files). Each bad source must then exit
// with 1, quote the problem and the source file's path, and leave every output byte-identical.
TEST (PresetGenerator, BadSourceExitsWithAMessageAndLeavesEveryOutputAsItWas)
{
    TemporaryFolder out;
    const juce::StringArray outputs{"--vst3",   out.folder.getChildFile ("vst3").getFullPathName(),
                                    "--lv2",    out.folder.getChildFile ("lv2").getFullPathName(),
                                    "--header", out.folder.getChildFile ("Presets.h").getFullPathName()};
    auto good = outputs;
    good.insert (0, QUILLMOTH_PRESET_SOURCE);
    ASSERT_EQ (runGenerator (good).exitCode, 0u);
    const auto before = filesIn (out.folder);
    ASSERT_GT (before.size(), 10u);

    const auto shipped = juce::File (QUILLMOTH_PRESET_SOURCE).loadFileAsString();
    const struct
    {
        const char* what;
        juce::String text;
        const char* expected;
    } sources[] = {
        {"truncated", shipped.substring (0, shipped.length() / 2), "not valid JSON"},
        {"one value out of range", shipped.replaceFirstOccurrenceOf ("\"feedback\": 70", "\"feedback\": 170"),
         "out of range 0..100"},
        {"empty", "", "the file is empty"},
    };
    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.what);
        // The bad source sits beside the output folder, not in it, so filesIn never counts it.
        const auto file = out.folder.getSiblingFile ("quillmoth-bad-presets.json");
        ASSERT_TRUE (file.replaceWithText (source.text));
        auto arguments = outputs;
        arguments.insert (0, file.getFullPathName());
        const auto result = runGenerator (arguments);
        // Deleted before the checks, so a failing EXPECT does not leave it behind for the next
        // source.
        file.deleteFile();

        EXPECT_EQ (result.exitCode, 1u);
        EXPECT_TRUE (result.output.contains (source.expected)) << result.output;
        EXPECT_TRUE (result.output.contains (file.getFullPathName())) << "names the file: " << result.output;
        EXPECT_TRUE (filesIn (out.folder) == before) << "an output changed";
    }
}
