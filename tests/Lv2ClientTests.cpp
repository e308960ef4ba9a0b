// The LV2 client's glue: control ports reach the processor as host changes do, runs of
// any length, bypass, the host's tempo, and the state interface (this release's key,
// 1.2.0's key, damaged blocks, restored state against stale port values).
#include "Lv2Flanger.h"
#include "StateCodec.h"
#include "TestHelpers.h"

#include <lv2/atom/forge.h>
#include <lv2/time/time.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace testing_helpers;

namespace
{
// Drives the LV2 client as a host would, then checks each result sample for sample against the
// processor run directly in the same process. UridMap plays the host's URID map feature,
// Lv2Instance owns every buffer the ports point at and feeds audio through in runs, and
// StoredState plays the host's side of the state interface's save and restore. Reference builds
// the expected output from the same settings, state and tempo, and expectIdentical demands
// bit-identical floats, so any shift in when a change lands shows up. Every instance and every
// reference runs at this one sample rate.
constexpr double rate = 48000.0;

class UridMap
{
public:
    // emplace only inserts an unseen URI, so a repeated URI gets back the id it had; new ids count
    // up from 1 (the first URI gets 1, the second 2), so zero is never handed out.
    LV2_URID map (const char* uri)
    {
        const auto [entry, added] = ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1));
        return entry->second;
    }
    // The C entry point LV2_URID_Map expects; the handle is this object because feature is built
    // with this, so the UridMap must stay where it was built while the feature is in use.
    static LV2_URID callback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    }
    LV2_URID_Map feature{this, callback};

private:
    std::map<std::string, LV2_URID> ids;
};

// An instance with every port connected to storage of its own.
struct Lv2Instance
{
    // With withMap false the client gets a null feature list and so no URID map; samples sizes
    // every audio buffer and so bounds the longest run, 65536 by default.
    explicit Lv2Instance (bool withMap = true, int samples = 1 << 16)
    {
        // The feature list ends with a null entry, as LV2 feature arrays must.
        if (withMap)
            features = {&mapFeature, nullptr};
        flanger = std::make_unique<Lv2Flanger> (rate, withMap ? features.data() : nullptr);
        for (size_t i = 0; i < numParameters; ++i)
        {
            // Controls start at the table's defaults, so an untouched instance matches an
            // untouched processor.
            controls[i] = parameterTable[i].defaultValue;
            flanger->connect (lv2port::firstParameter + static_cast<std::uint32_t> (i), &controls[i]);
        }
        flanger->connect (lv2port::enabled, &enabled);
        for (auto& buffer : audio)
            buffer.resize (static_cast<size_t> (samples));
        flanger->connect (lv2port::inLeft, audio[0].data());
        flanger->connect (lv2port::inRight, audio[1].data());
        flanger->connect (lv2port::outLeft, audio[2].data());
        flanger->connect (lv2port::outRight, audio[3].data());
    }

    // The client reads the stored value at its next run, so writing here acts like a host moving
    // the control between runs.
    float& control (size_t index) { return controls[index]; }

    // Runs the input through in runs of the given length; returns the output.
    juce::AudioBuffer<float> runThrough (const juce::AudioBuffer<float>& input, int runLength)
    {
        juce::AudioBuffer<float> out (2, input.getNumSamples());
        for (int start = 0; start < input.getNumSamples(); start += runLength)
        {
            // runLength must not exceed the buffers' length set in the constructor, or the copies
            // below overrun them.
            const auto n = std::min (runLength, input.getNumSamples() - start);
            for (int ch = 0; ch < 2; ++ch)
                std::memcpy (audio[static_cast<size_t> (ch)].data(), input.getReadPointer (ch, start),
                             sizeof (float) * static_cast<size_t> (n));
            flanger->run (static_cast<std::uint32_t> (n));
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, audio[static_cast<size_t> (2 + ch)].data(), n);
        }
        return out;
    }

    // Members are built in this order, so uridMap exists before mapFeature points into it, and
    // flanger, declared last, is destroyed first, before the buffers it was connected to.
    UridMap uridMap;
    LV2_Feature mapFeature{LV2_URID__map, &uridMap.feature};
    std::vector<const LV2_Feature*> features;
    std::array<float, numParameters> controls{};
    float enabled = 1.0f;
    std::array<std::vector<float>, 4> audio;
    std::unique_ptr<Lv2Flanger> flanger;
};

// What a host stored through the state interface.
struct StoredState
{
    // Maps each key to its type and a private copy of its bytes; storing a key again replaces the
    // earlier value.
    std::map<LV2_URID, std::pair<std::uint32_t, std::vector<char>>> properties;

    // The value is copied, so the client's buffer need not outlive the call; the flags argument is
    // ignored.
    static LV2_State_Status store (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size,
                                   std::uint32_t type, std::uint32_t)
    {
        const auto* bytes = static_cast<const char*> (value);
        static_cast<StoredState*> (handle)->properties[key] = {type, std::vector<char> (bytes, bytes + size)};
        return LV2_STATE_SUCCESS;
    }

    // Returns null for a key never stored; otherwise a pointer into the stored bytes, valid while
    // this StoredState holds them unchanged, always flagged as plain and portable data.
    static const void* retrieve (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type,
                                 std::uint32_t* flags)
    {
        auto& properties = static_cast<StoredState*> (handle)->properties;
        const auto found = properties.find (key);
        if (found == properties.end())
            return nullptr;
        *size = found->second.second.size();
        *type = found->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return found->second.second.data();
    }
};

// The fixed seed makes every call with the same length return the same noise, within plus or minus
// 0.5.
juce::AudioBuffer<float> noiseInput (int samples)
{
    juce::AudioBuffer<float> input (2, samples);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            input.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return input;
}

// The processor run in-process the way the renderer runs it: settings (or a state) first,
// then preparation, then blocks of the given length.
struct Reference
{
    // Settings are applied after the state in render, so a setting here overrides the same
    // parameter in the state.
    std::vector<std::pair<size_t, float>> settings;
    std::optional<juce::MemoryBlock> state;
    std::optional<double> bpm;

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize) const
    {
        OSKELDAudioProcessor p;
        if (state)
            p.setStateInformation (state->getData(), static_cast<int> (state->getSize()));
        for (const auto& [index, value] : settings)
            setParameter (p, parameterTable[index].id, value);
        // Reports a tempo only when one is given; without it the position has no bpm, so the
        // processor must fall back on its own.
        struct PlayHead final : juce::AudioPlayHead
        {
            std::optional<double> tempo;
            juce::Optional<PositionInfo> getPosition() const override
            {
                PositionInfo info;
                if (tempo)
                    info.setBpm (*tempo);
                return info;
            }
        } playHead;
        playHead.tempo = bpm;
        // p was declared before playHead and so outlives it; the play head is detached again below
        // before it is destroyed.
        p.setPlayHead (&playHead);
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        // The copy is processed in place, leaving the caller's input untouched.
        auto out = input;
        processInBlocks (p, out, blockSize);
        p.setPlayHead (nullptr);
        return out;
    }
};

// Compares floats exactly and reports only the first differing sample, then stops; a length
// mismatch ends the check at once.
void expectIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (actual.getSample (ch, i) != expected.getSample (ch, i))
            {
                ADD_FAILURE() << "channel " << ch << " sample " << i << ": " << actual.getSample (ch, i) << " against "
                              << expected.getSample (ch, i);
                return;
            }
}

// Returns an empty block when the client stored nothing under its state key; the stored type must
// be an atom Chunk.
juce::MemoryBlock savedBlock (Lv2Instance& instance)
{
    StoredState stored;
    EXPECT_EQ (instance.flanger->save (StoredState::store, &stored), LV2_STATE_SUCCESS);
    const auto key = instance.uridMap.map (QUILLMOTH_LV2_URI ":state");
    const auto found = stored.properties.find (key);
    if (found == stored.properties.end())
        return {};
    EXPECT_EQ (found->second.first, instance.uridMap.map (LV2_ATOM__Chunk));
    return {found->second.second.data(), found->second.second.size()};
}

// Key and type are mapped through the instance's own map, so the ids match the ones the client
// looks up when restoring.
StoredState stateWith (Lv2Instance& instance, const char* key, const char* type, const void* data, size_t size)
{
    StoredState stored;
    const auto* bytes = static_cast<const char*> (data);
    stored.properties[instance.uridMap.map (key)] = {instance.uridMap.map (type),
                                                     std::vector<char> (bytes, bytes + size)};
    return stored;
}

// Captures the state of a fresh processor given only these settings, with no preparation or audio.
juce::MemoryBlock processorState (const std::vector<std::pair<size_t, float>>& settings)
{
    OSKELDAudioProcessor p;
    for (const auto& [index, value] : settings)
        setParameter (p, parameterTable[index].id, value);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (Lv2Ports, ValuesSetBeforeTheFirstRunSoundAsSetBeforePreparing)
{
    // ports and settings differ only where the client converts a port value, as in the toggle and
    // division case.
    const struct
    {
        const char* name;
        std::vector<std::pair<size_t, float>> ports;    // what the host sets
        std::vector<std::pair<size_t, float>> settings; // what that means for the processor
        int runLength;
    } cases[] = {
        {"defaults", {}, {}, 512},
        {"every parameter moved, odd runs",
         {{delayIndex, 12.5f},
          {lfoIndex, 7.0f},
          {widthIndex, 90.0f},
          {speedIndex, 0.75f},
          {feedbackIndex, 95.0f},
          {colorIndex, 30.0f},
          {mixIndex, 80.0f},
          {outputIndex, -6.0f}},
         {{delayIndex, 12.5f},
          {lfoIndex, 7.0f},
          {widthIndex, 90.0f},
          {speedIndex, 0.75f},
          {feedbackIndex, 95.0f},
          {colorIndex, 30.0f},
          {mixIndex, 80.0f},
          {outputIndex, -6.0f}},
         37},
        {"a toggle is on above 0, a division rounds to the nearest",
         {{syncIndex, 0.25f}, {speedSyncedIndex, 9.6f}},
         {{syncIndex, 1.0f}, {speedSyncedIndex, 10.0f}},
         64},
        {"one sample per run",
         {{feedbackIndex, 70.0f}, {lfoIndex, 2.0f}},
         {{feedbackIndex, 70.0f}, {lfoIndex, 2.0f}},
         1},
    };
    const auto input = noiseInput (6000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Instance instance;
        for (const auto& [index, value] : c.ports)
            instance.control (index) = value;
        instance.flanger->activate();
        const auto hosted = instance.runThrough (input, c.runLength);
        // The reference uses the run length as its block size and no state or tempo, so the
        // comparison holds only if port values reach the processor before its first block.
        expectIdentical (hosted, Reference{c.settings, {}, {}}.render (input, c.runLength));
    }
}

TEST (Lv2Ports, AChangeBetweenRunsActsAtTheNextBlockAsAHostChangeDoes)
{
    const auto input = noiseInput (4096);
    Lv2Instance instance;
    instance.flanger->activate();
    auto first = input;
    // The first 2048 samples are run before the change and the rest after it, both in runs of 256.
    first.setSize (2, 2048, true);
    const auto before = instance.runThrough (first, 256);
    instance.control (feedbackIndex) = 20.0f;
    instance.control (mixIndex) = 100.0f;
    juce::AudioBuffer<float> second (2, 2048);
    for (int ch = 0; ch < 2; ++ch)
        second.copyFrom (ch, 0, input, ch, 2048, 2048);
    const auto after = instance.runThrough (second, 256);

    OSKELDAudioProcessor p;
    p.setRateAndBufferSizeDetails (rate, 256);
    p.prepareToPlay (rate, 256);
    auto expected = input;
    // head points into the first 2048 samples of expected without copying, so processing it writes
    // into expected directly.
    juce::AudioBuffer<float> head (expected.getArrayOfWritePointers(), 2, 0, 2048);
    processInBlocks (p, head, 256);
    // The parameters are changed after 2048 samples, at a block boundary, matching the moment the
    // ports were changed between runs.
    setParameter (p, feedbackID, 20.0f);
    setParameter (p, mixID, 100.0f);
    // tail starts at sample 2048 of expected, continuing the same processor's state.
    juce::AudioBuffer<float> tail (expected.getArrayOfWritePointers(), 2, 2048, 2048);
    processInBlocks (p, tail, 256);

    juce::AudioBuffer<float> hosted (2, 4096);
    for (int ch = 0; ch < 2; ++ch)
    {
        hosted.copyFrom (ch, 0, before, ch, 0, 2048);
        hosted.copyFrom (ch, 2048, after, ch, 0, 2048);
    }
    expectIdentical (hosted, expected);
}

TEST (Lv2Runs, ARunLongerThanAnyBoundGoesThroughInPiecesWithoutFailing)
{
    // No URID map, and buffers long enough for one run of all 40000 samples.
    Lv2Instance instance (false, 40000);
    instance.control (feedbackIndex) = 90.0f;
    instance.flanger->activate();
    const auto input = noiseInput (40000);
    const auto hosted = instance.runThrough (input, 40000);
    // The reference then renders in blocks of blockCapacity, so identical output shows the client
    // split the long run into pieces of that size.
    const auto piece = instance.flanger->blockCapacity();
    ASSERT_LT (piece, 40000);
    expectIdentical (hosted, Reference{{{feedbackIndex, 90.0f}}, {}, {}}.render (input, piece));
}

TEST (Lv2Runs, BypassPassesTheInputThroughUnchanged)
{
    Lv2Instance instance;
    // enabled at 0 is bypass; the output must match the input exactly.
    instance.enabled = 0.0f;
    instance.flanger->activate();
    const auto input = noiseInput (3000);
    expectIdentical (instance.runThrough (input, 300), input);
    instance.enabled = 1.0f;
    const auto processed = instance.runThrough (input, 300);
    // Compares only the last sample, after 3000 samples of processing with the effect on again.
    EXPECT_NE (processed.getSample (0, 2999), input.getSample (0, 2999)) << "enabled again, the effect works";
}

TEST (Lv2Runs, InPlaceBuffersGiveTheSameOutput)
{
    const auto input = noiseInput (2048);
    Lv2Instance separate;
    separate.control (mixIndex) = 70.0f;
    separate.flanger->activate();
    const auto expected = separate.runThrough (input, 128);

    Lv2Instance inPlace;
    inPlace.control (mixIndex) = 70.0f;
    // Outputs are connected to the input buffers, so the client reads and writes the same memory;
    // audio[2] and audio[3] go unused.
    inPlace.flanger->connect (lv2port::outLeft, inPlace.audio[0].data());
    inPlace.flanger->connect (lv2port::outRight, inPlace.audio[1].data());
    inPlace.flanger->activate();
    juce::AudioBuffer<float> out (2, 2048);
    for (int start = 0; start < 2048; start += 128)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::memcpy (inPlace.audio[static_cast<size_t> (ch)].data(), input.getReadPointer (ch, start),
                         128 * sizeof (float));
        inPlace.flanger->run (128);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, inPlace.audio[static_cast<size_t> (ch)].data(), 128);
    }
    expectIdentical (out, expected);
}

TEST (Lv2Tempo, TheHostsTempoDrivesTheSyncedSweepAndWithoutItTheFallbackHolds)
{
    const auto input = noiseInput (8192);
    const std::vector<std::pair<size_t, float>> synced{
        {syncIndex, 1.0f}, {speedSyncedIndex, 4.0f}, {feedbackIndex, 80.0f}};

    for (const auto tempo : {std::optional<double>{}, std::optional<double> (93.0)})
    {
        SCOPED_TRACE (tempo ? "tempo 93" : "no tempo");
        Lv2Instance instance;
        for (const auto& [index, value] : synced)
            instance.control (index) = value;
        // Atoms are 64-bit aligned, so the forge buffer is too; 512 bytes hold the sequence with
        // its one event.
        alignas (8) std::array<std::uint8_t, 512> sequence{};
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &instance.uridMap.feature);
        lv2_atom_forge_set_buffer (&forge, sequence.data(), sequence.size());
        LV2_Atom_Forge_Frame frame;
        // Without a tempo the sequence stays empty; with one it holds a single event at frame 0, a
        // time Position object carrying beatsPerMinute.
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        if (tempo)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, instance.uridMap.map (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, instance.uridMap.map (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, static_cast<float> (*tempo));
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &frame);
        // The control port must be connected before activate and the first run, so the tempo is
        // seen from the first sample.
        instance.flanger->connect (lv2port::control, sequence.data());
        instance.flanger->activate();
        const auto hosted = instance.runThrough (input, 512);
        // The reference gets the same tempo through its play head, or none, so both paths must
        // handle the missing tempo alike.
        expectIdentical (hosted, Reference{synced, {}, tempo}.render (input, 512));
    }
}

TEST (Lv2State, SavesTheProcessorsBlockAndRestoresItExactly)
{
    const std::vector<std::pair<size_t, float>> settings{{mixIndex, 25.0f}, {syncIndex, 1.0f}, {delayIndex, 40.0f}};
    Lv2Instance source;
    for (const auto& [index, value] : settings)
        source.control (index) = value;
    source.flanger->activate();
    // A short run lets the port values reach the processor before the state is saved.
    source.runThrough (noiseInput (64), 64);
    const auto block = savedBlock (source);
    // The saved bytes must equal the processor's own state for the same settings.
    EXPECT_EQ (block, processorState (settings)) << "the same bytes as the plug-in's own state";

    // The common case: the host restores its port values and the state together.
    Lv2Instance restored;
    for (const auto& [index, value] : settings)
        restored.control (index) = value;
    auto stored = stateWith (restored, QUILLMOTH_LV2_URI ":state", LV2_ATOM__Chunk, block.getData(), block.getSize());
    ASSERT_EQ (restored.flanger->restore (StoredState::retrieve, &stored), LV2_STATE_SUCCESS);
    restored.flanger->activate();
    const auto input = noiseInput (4096);
    // The reference restores the same block directly, so the restored instance must sound like it
    // despite its ports.
    expectIdentical (restored.runThrough (input, 256), Reference{{}, block, {}}.render (input, 256));
    EXPECT_EQ (savedBlock (restored), block);
}

TEST (Lv2State, ReleaseOneTwoSessionsOpenWithTheirSettings)
{
    // Settings away from the defaults, so a restore overwritten by port defaults would show.
    const auto block = processorState ({{mixIndex, 25.0f}, {feedbackIndex, 85.0f}, {speedSyncedIndex, 3.0f}});
    // Release 1.2.0 stored JUCE's base64 text of the block, with its closing zero byte.
    const auto text = block.toBase64Encoding();
    Lv2Instance instance;
    // The size counts the closing zero byte as that release stored it.
    auto stored = stateWith (instance, QUILLMOTH_LV2_URI ":StateString", LV2_ATOM__String, text.toRawUTF8(),
                             text.getNumBytesAsUTF8() + 1);
    ASSERT_EQ (instance.flanger->restore (StoredState::retrieve, &stored), LV2_STATE_SUCCESS);
    instance.flanger->activate();
    instance.runThrough (noiseInput (512), 256);
    // The instance's ports still hold their defaults here, yet the saved state must still be the
    // restored block.
    EXPECT_EQ (savedBlock (instance), block) << "the ports' defaults do not overwrite the restored settings";

    // The host's control moved afterwards is a change like any other.
    instance.control (mixIndex) = 60.0f;
    instance.runThrough (noiseInput (256), 256);
    // Decodes the saved block with the codec under the PARAMETERS tag, to read single parameter
    // values back.
    const auto values =
        StateCodec::read (savedBlock (instance).getData(), static_cast<int> (savedBlock (instance).getSize()),
                          juce::Identifier ("PARAMETERS"));
    ASSERT_TRUE (values.accepted());
    EXPECT_EQ (static_cast<float> (values.state.getChildWithProperty ("id", "mix")["value"]), 60.0f);
    // mix follows the moved port while feedback keeps its restored 85.
    EXPECT_EQ (static_cast<float> (values.state.getChildWithProperty ("id", "feedback")["value"]), 85.0f);
}

TEST (Lv2State, ADamagedOrForeignBlockIsRefusedAndChangesNothing)
{
    const auto good = processorState ({{mixIndex, 10.0f}});
    auto wrongMagic = good;
    // Flips the lowest bit of the first byte, which must be enough for the block to be refused.
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x01;
    auto truncated = good;
    truncated.setSize (good.getSize() / 2);
    const std::string notBase64 = "12.@@@@";
    // Valid base64 of five bytes that are no state block, stored without a closing zero byte.
    const std::string foreignText = juce::MemoryBlock ("hello", 5).toBase64Encoding().toStdString();

    const struct
    {
        const char* what;
        const char* key;
        const char* type;
        const void* data;
        size_t size;
    } cases[] = {
        {"a wrong magic number", QUILLMOTH_LV2_URI ":state", LV2_ATOM__Chunk, wrongMagic.getData(),
         wrongMagic.getSize()},
        {"a truncated block", QUILLMOTH_LV2_URI ":state", LV2_ATOM__Chunk, truncated.getData(), truncated.getSize()},
        {"an empty block", QUILLMOTH_LV2_URI ":state", LV2_ATOM__Chunk, "", 0},
        {"the block as the wrong type", QUILLMOTH_LV2_URI ":state", LV2_ATOM__String, good.getData(), good.getSize()},
        {"text that is not base64", QUILLMOTH_LV2_URI ":StateString", LV2_ATOM__String, notBase64.c_str(),
         notBase64.size() + 1},
        {"base64 of something else", QUILLMOTH_LV2_URI ":StateString", LV2_ATOM__String, foreignText.c_str(),
         foreignText.size()},
        {"no property of ours", "urn:someone:else", LV2_ATOM__Chunk, good.getData(), good.getSize()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Lv2Instance instance;
        // A non-default mix and one run give a state that a wrongly accepted restore would visibly
        // change.
        instance.control (mixIndex) = 33.0f;
        instance.flanger->activate();
        instance.runThrough (noiseInput (256), 256);
        const auto before = savedBlock (instance);
        auto stored = stateWith (instance, c.key, c.type, c.data, c.size);
        // Any status other than success counts as refusal.
        EXPECT_NE (instance.flanger->restore (StoredState::retrieve, &stored), LV2_STATE_SUCCESS);
        instance.runThrough (noiseInput (256), 256);
        // After another run the state must still be byte for byte what it was before the refused
        // restore.
        EXPECT_EQ (savedBlock (instance), before);
    }
}

// Without a URID map the client has no keys to store under, so both save and restore report the
// missing feature.
TEST (Lv2State, WithoutUridMapTheStateIsNotOffered)
{
    Lv2Instance instance (false);
    StoredState stored;
    EXPECT_EQ (instance.flanger->save (StoredState::store, &stored), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_EQ (instance.flanger->restore (StoredState::retrieve, &stored), LV2_STATE_ERR_NO_FEATURE);
    // Save must refuse before storing anything.
    EXPECT_TRUE (stored.properties.empty());
}
