#pragma once

#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <optional>

// One instance of the LV2 plug-in: the processor behind the LV2 ports. Control ports
// reach the processor's parameters by the path every host change takes, a value only
// when it differs from the parameter's; the state interface saves and restores the
// processor's own state block.
class Lv2Flanger
{
public:
    // Works without any host feature; urid:map (for the tempo and the state) is used
    // when given.
    Lv2Flanger (double sampleRate, const LV2_Feature* const* features);
    ~Lv2Flanger();

    void connect (std::uint32_t port, void* data) noexcept;
    void activate();
    void run (std::uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // The longest piece of a run() the processor gets in one block; longer runs are
    // processed in pieces of this length, so that no run allocates.
    static int blockCapacity() noexcept;

private:
    struct Uris
    {
        LV2_URID atomObject = 0, atomBlank = 0, atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0, atomChunk = 0,
                 atomString = 0, timePosition = 0, timeBeatsPerMinute = 0, state = 0, legacyState = 0;
    };

    // Reports the host's tempo, when it gave one, as the processor expects from a host.
    class TempoPlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;
        std::optional<double> bpm;
    };

    void applyPortChanges() noexcept;
    void readTempo() noexcept;
    std::optional<double> number (const LV2_Atom* atom) const noexcept;
    void process (std::uint32_t offset, int numSamples, bool enabled) noexcept;
    LV2_State_Status restoreBlock (const void* data, size_t size);

    const double sampleRate;
    OSKELDAudioProcessor processor;
    std::array<juce::RangedAudioParameter*, numParameters> parameters{};
    TempoPlayHead playHead;
    juce::MidiBuffer noMidi;

    LV2_URID_Map* map = nullptr;
    Uris uris;

    std::array<const float*, numParameters> parameterPorts{};
    // The port values last taken over (or standing when a state was restored); NaN
    // before the first run.
    std::array<float, numParameters> takenPortValues{};
    const float* enabledPort = nullptr;
    std::array<const float*, 2> inputs{};
    std::array<float*, 2> outputs{};
    const LV2_Atom_Sequence* controlPort = nullptr;
    // An input that shares its buffer with the other channel's output is read from here.
    juce::AudioBuffer<float> crossedInput;

    bool startPending = false;
};
