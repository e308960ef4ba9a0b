// quillmoth-render and the factory presets: listing them, starting from one, and
// loading a .vstpreset as a state. The built program runs on a small file made here.

#include "FactoryPresets.h"
#include "PluginProcessor.h"
#include "VstPreset.h"
#include "WavFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Result of one run of the built renderer, with stdout and stderr read from one pipe.
struct RenderRun
{
    // Stays 255 when the program cannot be started, because render then returns a default
    // RenderRun, so a failed start never reads as success.
    juce::uint32 exitCode = 255;
    juce::String output; // stdout and stderr together
};

class RenderPresetTest : public ::testing::Test
{
protected:
    // createTempFile only yields a unique name; createDirectory turns it into this test's folder
    // before the short silent input is written there.
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (quillmoth_test::writeShortSilence (input));
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Runs QUILLMOTH_RENDER_PROGRAM with these arguments and waits up to a minute for it to end.
    RenderRun render (const juce::StringArray& arguments) const
    {
        juce::StringArray command{QUILLMOTH_RENDER_PROGRAM};
        command.addArray (arguments);
        juce::ChildProcess process;
        if (!process.start (command))
            return {};
        RenderRun run;
        // Reading all output before waiting drains the pipe, so the child cannot block on a full
        // pipe while the test waits for it.
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = process.getExitCode();
        return run;
    }

    // Renders the small input with these options and returns the state it ends with.
    juce::MemoryBlock stateAfter (const juce::StringArray& options) const
    {
        // --force lets one test render to the same output several times, and --save-state leaves
        // the final state in saved for the comparison.
        juce::StringArray arguments{input.getFullPathName(), output.getFullPathName(), "--save-state",
                                    saved.getFullPathName(), "--force"};
        arguments.addArray (options);
        const auto run = render (arguments);
        EXPECT_EQ (run.exitCode, 0u) << run.output;
        juce::MemoryBlock state;
        saved.loadFileAsData (state);
        return state;
    }

    // Each of these paths lies inside the folder that SetUp creates and TearDown deletes whole.
    const juce::File folder = juce::File::createTempFile ("quillmoth-render-presets");
    const juce::File input = folder.getChildFile ("in.wav");
    const juce::File output = folder.getChildFile ("out.wav");
    const juce::File saved = folder.getChildFile ("saved.state");
};

// Parses the preset source with readFactoryPresets, the reader quillmoth-presets uses, so the
// expectations come from that same file.
std::vector<FactoryPreset> sourcePresets()
{
    return readFactoryPresets (juce::File (QUILLMOTH_PRESET_SOURCE).loadFileAsString());
}

// Loads the state into a fresh processor and reads the parameter's raw value, which is its plain
// value, not the normalised 0..1 one.
float valueIn (const juce::MemoryBlock& state, const juce::String& id)
{
    OSKELDAudioProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return processor.parameterTree.getRawParameterValue (id)->load();
}
} // namespace

TEST_F (RenderPresetTest, ListsEveryPresetWithItsDescription)
{
    const auto run = render ({"--list-presets"});
    EXPECT_EQ (run.exitCode, 0u);
    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    const auto presets = sourcePresets();
    // An ASSERT, so the loop below never indexes past either list; each line must match the
    // source's preset at the same position.
    ASSERT_EQ ((size_t) lines.size(), presets.size()) << run.output;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_TRUE (lines[(int) i].startsWith (presets[i].name + " ")) << lines[(int) i];
        EXPECT_TRUE (lines[(int) i].endsWith (presets[i].description)) << lines[(int) i];
    }
}

TEST_F (RenderPresetTest, EveryPresetStartsFromItsOwnStateWhateverTheCaseOfItsName)
{
    for (const auto& preset : sourcePresets())
    {
        SCOPED_TRACE (preset.name);
        // The saved state must equal the preset's state block byte for byte, both for the exact
        // name and for the name in upper case.
        EXPECT_EQ (stateAfter ({"--preset", preset.name}), preset.state);
        EXPECT_EQ (stateAfter ({"--preset", juce::String (preset.name).toUpperCase()}), preset.state);
    }
}

TEST_F (RenderPresetTest, StateAndSettingsApplyAfterThePresetWhereverTheyStand)
{
    const auto presets = sourcePresets();
    ASSERT_GE (presets.size(), 2u);
    const auto& first = presets[0];
    const auto& second = presets[1];
    const auto stateFile = folder.getChildFile ("first.state");
    ASSERT_TRUE (stateFile.replaceWithData (first.state.getData(), first.state.getSize()));

    // --state replaces the preset's values whole, before or after it on the line.
    EXPECT_EQ (stateAfter ({"--preset", second.name, "--state", stateFile.getFullPathName()}), first.state);
    // Whichever comes first on the line, the output state is the --state file's, not the preset's.
    EXPECT_EQ (stateAfter ({"--state", stateFile.getFullPathName(), "--preset", second.name}), first.state);

    // --set changes one value of the preset and leaves the others.
    const auto changed = stateAfter ({"--set", "mix=13", "--preset", second.name});
    // --set stands before --preset here, yet its value survives, so settings are applied after the
    // preset.
    EXPECT_FLOAT_EQ (valueIn (changed, "mix"), 13.0f);
    for (const auto& [id, value] : second.values)
        if (id != "mix")
        {
            EXPECT_FLOAT_EQ (valueIn (changed, id), value) << id;
        }
}

TEST_F (RenderPresetTest, UnknownPresetIsABadCommandLineThatListsTheNames)
{
    const auto run = render ({input.getFullPathName(), output.getFullPathName(), "--preset", "Jet Sweeep"});
    // Exit code 2 marks a bad command line; the message repeats the unknown name and quotes every
    // known one, and no output file is made.
    EXPECT_EQ (run.exitCode, 2u);
    EXPECT_TRUE (run.output.contains ("Jet Sweeep")) << run.output;
    for (const auto& preset : sourcePresets())
        EXPECT_TRUE (run.output.contains ("\"" + juce::String (preset.name) + "\"")) << run.output;
    EXPECT_FALSE (output.exists());
}

TEST_F (RenderPresetTest, LoadsAVstPresetAsAStateAndRefusesADamagedOne)
{
    const auto presets = sourcePresets();
    const auto& preset = presets.back();
    // The last preset is wrapped into a .vstpreset in memory, as quillmoth-presets writes it, and
    // must load back to the same state block.
    const auto file = vstPresetFile (vst3ComponentState (preset.state));
    const auto presetFile = folder.getChildFile ("preset.vstpreset");
    ASSERT_TRUE (presetFile.replaceWithData (file.getData(), file.getSize()));
    EXPECT_EQ (stateAfter ({"--state", presetFile.getFullPathName()}), preset.state);

    // Cutting off the last 3 bytes makes the .vstpreset damaged; the renderer must fail with code
    // 1 and mention truncation.
    ASSERT_TRUE (presetFile.replaceWithData (file.getData(), file.getSize() - 3));
    // The successful render above left both files behind; deleting them, and asserting that both
    // were there, makes the exists checks below meaningful.
    ASSERT_TRUE (output.deleteFile() && saved.deleteFile());
    const auto run = render ({input.getFullPathName(), output.getFullPathName(), "--state",
                              presetFile.getFullPathName(), "--save-state", saved.getFullPathName()});
    EXPECT_EQ (run.exitCode, 1u);
    EXPECT_TRUE (run.output.contains ("truncated")) << run.output;
    EXPECT_FALSE (output.exists());
    EXPECT_FALSE (saved.exists());
}
