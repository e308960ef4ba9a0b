#pragma once

#include "KernelTargetUnderTest.h"
#include "KernelTargets.h"
#include "Noise.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace testing_helpers
{
// Sets a parameter by its plain value, as a host or the editor would.
inline void setParameter (OSKELDAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.parameterTree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float parameterValue (OSKELDAudioProcessor& p, const juce::String& id)
{
    return p.parameterTree.getRawParameterValue (id)->load();
}

// Mono input, stereo output: the other layout hosts may choose.
inline bool useMonoInput (OSKELDAudioProcessor& p)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return p.setBusesLayout (layout);
}

// A processor prepared the way a host prepares it.
inline std::unique_ptr<OSKELDAudioProcessor> makePrepared (double sampleRate, int blockSize, bool monoIn = false)
{
    auto p = std::make_unique<OSKELDAudioProcessor>();
    if (monoIn)
        useMonoInput (*p);
    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

// Runs a whole buffer through the processor in blocks of the given size.
inline void processInBlocks (juce::AudioProcessor& p, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        p.processBlock (block, midi);
    }
}

// A play head that reports a fixed tempo, or none.
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    explicit FixedTempoPlayHead (std::optional<double> tempo)
        : bpm (tempo)
    {
    }
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
    std::optional<double> bpm;
};
} // namespace testing_helpers
