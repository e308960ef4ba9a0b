#pragma once

#include "ParameterTable.h"
#include "Parameters.h"
#include "PreDelay.h"
#include "QuillmothAnalogFlanger.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <string>

class OSKELDAudioProcessor : public juce::AudioProcessor,
                             private juce::AudioProcessorValueTreeState::Listener,
                             private juce::Timer
{
public:
    OSKELDAudioProcessor();
    ~OSKELDAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    // prepareToPlay in its two halves, for a format whose host prepares the plug-in
    // before it hands over the first settings (an LV2 host activates before its first
    // run): reserveForPlayback sizes every buffer and may allocate; startPlayback starts
    // from the settings in force now, never allocates, and may run on the audio thread
    // right before the first block. prepareToPlay is exactly the one, then the other.
    void reserveForPlayback (double sampleRate, int samplesPerBlock);
    void startPlayback() noexcept;

    // The parameter tree's notice lists allocate on their first call. A format client
    // whose host changes parameters on the audio thread sends one notice of each parameter
    // here first, off that thread. Values stay as they are and no update is left pending;
    // afterwards a change to the value a parameter already has sends no notice (before,
    // the first one did).
    void primeParameterNotices();
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Hands the current parameter values to the engine. Callable from any thread:
    // it only raises a flag, and the audio thread applies the values at the start
    // of its next block (or prepareToPlay applies them at once).
    void updateParameters();

    // How many times updateParameters() has run; lets tests observe the listener.
    int getParameterUpdateCount() const noexcept { return parameterUpdateCount.load(); }

    // How long the wet path rings after the input stops until it has fallen below the
    // tail floor, for the given settings (plain values) at the given sample rate.
    struct TailSettings
    {
        float preDelayMs, depthMs, feedbackPercent, colourPercent;
    };
    static double tailSecondsFor (const TailSettings& settings, double sampleRate) noexcept;
    static constexpr double tailFloorDb = -90.0;
    static constexpr double longestTailSeconds = 60.0;

    // The text shown for a "speedSynced" value, and the value read from a text.
    juce::String divisionTextFromValue (float value) const;
    float divisionValueFromText (const juce::String& text) const;

    juce::AudioProcessorValueTreeState parameterTree;
    Quillmoth<float> flanger;
    const std::array<std::string, tempoDivisionNames.size()> divisionNames = namesOfDivisions();
    PreDelay delayLine;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static std::array<std::string, tempoDivisionNames.size()> namesOfDivisions();

    void keepUnnamedParameters (juce::ValueTree& newState) const;
    void applyParameterTargets();
    float syncedRate() const noexcept;
    float currentLfoRate();
    void ensureWetCapacity (int numChannels, int numSamples);
    void applyPreDelay (const juce::AudioBuffer<float>& dry, int numChannels, int numSamples);
    void applyColour (int numChannels, int numSamples);
    void mixAndLevel (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void mixChannel (float* out, const float* wetSamples, int numSamples, float gain) const noexcept;

    struct RawParameters
    {
        std::atomic<float>* delay = nullptr;
        std::atomic<float>* lfo = nullptr;
        std::atomic<float>* sync = nullptr;
        std::atomic<float>* width = nullptr;
        std::atomic<float>* speed = nullptr;
        std::atomic<float>* speedSynced = nullptr;
        std::atomic<float>* feedback = nullptr;
        std::atomic<float>* color = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* output = nullptr;
    };
    RawParameters raw;

    std::atomic<bool> parametersNeedUpdate{false};
    std::atomic<int> parameterUpdateCount{0};
    // Set by any parameter change, on whatever thread it happens; the message thread
    // looks at it and tells the host when the tail has really changed.
    std::atomic<bool> tailMayHaveChanged{false};
    double announcedTailSeconds = 0.0;
    juce::AudioBuffer<float> wet;
    int preparedChannels = 0;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSKELDAudioProcessor)
};
