#include "PluginProcessor.h"

#include "Kernels.h"
#include "PluginEditor.h"
#include "StateCodec.h"

#include <algorithm>
#include <cmath>

namespace
{
const std::array<const juce::String*, 10> registrationOrder{&delayID,       &lfoID,      &syncID,  &widthID, &speedID,
                                                            &speedSyncedID, &feedbackID, &colorID, &mixID,   &outputID};

// Smoother start values after each preparation; they glide to the current settings.
constexpr float startDepthMs = 4.0f;
constexpr float startWidth = 0.0f;
constexpr float startSpeedHz = 0.2f;
constexpr float startFeedback = 50.0f;
constexpr float startColour = 0.0f;

// How often the message thread looks whether the tail has changed.
constexpr int tailCheckIntervalMs = 100;
// Each trip through the swept line may read two samples beyond its delay (the line
// is read before it is written, and the read is interpolated).
constexpr double samplesPerTripBeyondDelay = 2.0;
// Before preparation the host's rate is unknown; the engine's default stands in.
constexpr double fallbackSampleRate = 44100.0;

// The host may send more samples than announced; below this size no block ever
// needs the working copy to grow.
constexpr int minimumWetCapacity = 8192;

// Values that change per sample (the colour ramp, the mix) are collected for this many
// samples, then the arithmetic runs over them as vectors.
constexpr int perSampleRun = 64;

// A host can set a parameter to NaN, the one value its range does not clamp; the
// engine reads it as 0, which is harmless for every parameter.
float readValue (const std::atomic<float>* value) noexcept
{
    const auto v = value->load (std::memory_order_relaxed);
    return std::isnan (v) ? 0.0f : v;
}

// Typed text such as "nan" must not become a parameter value; it reads as 0 like any
// other text without a number.
float numberFromText (const juce::String& text)
{
    const auto v = text.getFloatValue();
    return std::isnan (v) ? 0.0f : v;
}
} // namespace

OSKELDAudioProcessor::OSKELDAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameterTree (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
    raw.delay = parameterTree.getRawParameterValue (delayID);
    raw.lfo = parameterTree.getRawParameterValue (lfoID);
    raw.sync = parameterTree.getRawParameterValue (syncID);
    raw.width = parameterTree.getRawParameterValue (widthID);
    raw.speed = parameterTree.getRawParameterValue (speedID);
    raw.speedSynced = parameterTree.getRawParameterValue (speedSyncedID);
    raw.feedback = parameterTree.getRawParameterValue (feedbackID);
    raw.color = parameterTree.getRawParameterValue (colorID);
    raw.mix = parameterTree.getRawParameterValue (mixID);
    raw.output = parameterTree.getRawParameterValue (outputID);

    for (const auto* id : registrationOrder)
        parameterTree.addParameterListener (*id, this);

    // Only a process with a message loop can tell its host anything later on; tools
    // and tests that run the processor on its own have none.
    announcedTailSeconds = getTailLengthSeconds();
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (tailCheckIntervalMs);
}

OSKELDAudioProcessor::~OSKELDAudioProcessor()
{
    stopTimer();
    for (const auto* id : registrationOrder)
        parameterTree.removeParameterListener (*id, this);
}

void OSKELDAudioProcessor::primeParameterNotices()
{
    // The values the notices carry are put back exactly, and no update is left pending.
    for (const auto* id : registrationOrder)
    {
        auto* value = parameterTree.getRawParameterValue (*id);
        const auto before = value->load();
        auto* parameter = parameterTree.getParameter (*id);
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
        value->store (before);
    }
    parametersNeedUpdate.store (false);
    parameterUpdateCount.store (0);
    tailMayHaveChanged.store (false);
}

juce::AudioProcessorValueTreeState::ParameterLayout OSKELDAudioProcessor::createParameterLayout()
{
    const auto plainAttributes = juce::AudioParameterFloatAttributes().withValueFromStringFunction (numberFromText);
    // The text functions look up divisionNames only when called, never while the
    // layout is built (the table is filled after the parameter tree).
    const auto divisionAttributes =
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([this] (float value, int) { return divisionTextFromValue (value); })
            .withValueFromStringFunction ([this] (const juce::String& text) { return divisionValueFromText (text); });

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    for (const auto& spec : parameterTable)
    {
        const juce::ParameterID id{spec.id, spec.versionHint};
        if (spec.kind == ParameterKind::toggle)
        {
            parameters.push_back (
                std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue != 0.0f));
            continue;
        }
        const juce::NormalisableRange<float> range (spec.minimum, spec.maximum, spec.step);
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
            id, spec.name, range, spec.defaultValue,
            spec.kind == ParameterKind::enumeration ? divisionAttributes : plainAttributes));
    }
    return {parameters.begin(), parameters.end()};
}

std::array<std::string, tempoDivisionNames.size()> OSKELDAudioProcessor::namesOfDivisions()
{
    std::array<std::string, tempoDivisionNames.size()> names;
    std::copy (tempoDivisionNames.begin(), tempoDivisionNames.end(), names.begin());
    return names;
}

juce::String OSKELDAudioProcessor::divisionTextFromValue (float value) const
{
    const auto last = static_cast<int> (divisionNames.size()) - 1;
    const auto index = std::isfinite (value) ? juce::jlimit (0, last, static_cast<int> (value)) : last;
    return juce::String (divisionNames[static_cast<size_t> (index)]);
}

float OSKELDAudioProcessor::divisionValueFromText (const juce::String& text) const
{
    // Exact, case-sensitive names only; anything else selects the last division, "1 BAR".
    for (size_t i = 0; i + 1 < divisionNames.size(); ++i)
        if (text == juce::String (divisionNames[i]))
            return static_cast<float> (i);
    return static_cast<float> (divisionNames.size() - 1);
}

//==============================================================================
const juce::String OSKELDAudioProcessor::getName() const { return "Quillmoth Analog Flanger"; }
double OSKELDAudioProcessor::getTailLengthSeconds() const
{
    const TailSettings settings{readValue (raw.delay), readValue (raw.lfo), readValue (raw.feedback),
                                readValue (raw.color)};
    const auto rate = getSampleRate();
    return tailSecondsFor (settings, rate > 0.0 ? rate : fallbackSampleRate);
}

double OSKELDAudioProcessor::tailSecondsFor (const TailSettings& settings, double sampleRate) noexcept
{
    using Voice = Quillmoth<float>;
    // The wet signal passes the pre-delay once, then circles the swept line, whose
    // delay never exceeds the sweep depth; each trip scales it by the feedback gain.
    const auto depthMs =
        std::max (static_cast<double> (settings.depthMs), static_cast<double> (Voice::shortestDelayMs));
    const auto tripSeconds = depthMs / 1000.0 + samplesPerTripBeyondDelay / sampleRate;
    const auto gain = std::clamp (static_cast<double> (settings.feedbackPercent) / 100.0, 0.0,
                                  static_cast<double> (Voice::maxFeedbackGain));

    // The colour stage lifts a quiet wet signal by up to this much, so the line has to
    // fall that much further before the output is below the floor.
    const auto colourLift = kernels::colourSmallSignalGain (static_cast<double> (settings.colourPercent));
    const auto decayDb = -tailFloorDb + 20.0 * std::log10 (colourLift);

    // The first trip sounds at full level, every further one at the feedback gain.
    double trips = 1.0;
    if (gain > 0.0)
        trips += std::ceil (decayDb / (-20.0 * std::log10 (gain)));

    const auto preDelaySeconds = std::max (0.0, static_cast<double> (settings.preDelayMs)) / 1000.0 + 1.0 / sampleRate;
    return std::min (preDelaySeconds + trips * tripSeconds, longestTailSeconds);
}

bool OSKELDAudioProcessor::acceptsMidi() const { return false; }
bool OSKELDAudioProcessor::producesMidi() const { return false; }
bool OSKELDAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* OSKELDAudioProcessor::createEditor()
{
    return new OSKELDAudioProcessorEditor (*this, parameterTree);
}
bool OSKELDAudioProcessor::hasEditor() const { return true; }
int OSKELDAudioProcessor::getNumPrograms() { return 1; }
int OSKELDAudioProcessor::getCurrentProgram() { return 0; }
void OSKELDAudioProcessor::setCurrentProgram (int) {}
// Hosts list the one program by this name; an empty one shows as a blank entry.
const juce::String OSKELDAudioProcessor::getProgramName (int) { return "Default"; }
void OSKELDAudioProcessor::changeProgramName (int, const juce::String&) {}

bool OSKELDAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    if (input != juce::AudioChannelSet::mono() && input != juce::AudioChannelSet::stereo())
        return false;
    return output == juce::AudioChannelSet::stereo();
}

//==============================================================================
void OSKELDAudioProcessor::parameterChanged (const juce::String&, float)
{
    updateParameters();
    tailMayHaveChanged.store (true, std::memory_order_release);
}

void OSKELDAudioProcessor::timerCallback()
{
    if (!tailMayHaveChanged.exchange (false, std::memory_order_acquire))
        return;
    const auto tail = getTailLengthSeconds();
    if (tail == announcedTailSeconds)
        return;
    announcedTailSeconds = tail;
    // JUCE has no change detail of its own for the tail. Latency is the processing-time
    // detail its wrappers pass on: the AU wrapper announces it, after which hosts read
    // the timing properties again; the VST3 wrapper forwards it only when the latency
    // itself changed, and VST3 hosts read the tail again when they reactivate.
    updateHostDisplay (ChangeDetails{}.withLatencyChanged (true));
}

void OSKELDAudioProcessor::updateParameters()
{
    parameterUpdateCount.fetch_add (1, std::memory_order_relaxed);
    parametersNeedUpdate.store (true, std::memory_order_release);
}

void OSKELDAudioProcessor::applyParameterTargets()
{
    flanger.lfoDepthSmoothed.setTargetValue (readValue (raw.lfo));
    flanger.syncEnabled = readValue (raw.sync) != 0.0f;
    flanger.widthSmoothed.setTargetValue (readValue (raw.width));
    flanger.speedSmoothed.setTargetValue (readValue (raw.speed));
    flanger.divisionIndex =
        juce::jlimit (0, Quillmoth<float>::numDivisions - 1, static_cast<int> (readValue (raw.speedSynced)));
    flanger.feedbackSmoothed.setTargetValue (readValue (raw.feedback));
    flanger.colorSmoothed.setTargetValue (readValue (raw.color));
}

float OSKELDAudioProcessor::syncedRate() const noexcept
{
    if (!(flanger.bpm > 0.0f))
        return 0.2f;
    return 1.0f / ((60.0f / flanger.bpm) * flanger.divisionBeats[static_cast<size_t> (flanger.divisionIndex)]);
}

float OSKELDAudioProcessor::currentLfoRate()
{
    // The free-running rate's ramp only moves while sync is off.
    return flanger.syncEnabled ? syncedRate() : flanger.speedSmoothed.getNextValue();
}

//==============================================================================
void OSKELDAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    reserveForPlayback (sampleRate, samplesPerBlock);
    startPlayback();
}

void OSKELDAudioProcessor::reserveForPlayback (double sampleRate, int samplesPerBlock)
{
    const auto outs = getTotalNumOutputChannels();
    const auto maxBlock = std::max (samplesPerBlock, 0);

    prepared = false;
    delayLine.prepare ({sampleRate, static_cast<juce::uint32> (maxBlock), static_cast<juce::uint32> (outs)});
    delayLine.setMaximumDelayInSamples (static_cast<int> (2.0 * sampleRate));
    preparedChannels = outs;

    flanger.sampleRateFloat = static_cast<float> (sampleRate);
    flanger.sampleRate = sampleRate;
    flanger.numSamples = samplesPerBlock;
    flanger.bufferLength = static_cast<int> (samplesPerBlock + 2.0 * sampleRate + 64);
    flanger.clearDelayLines();

    wet.setSize (std::max (outs, 1), std::max (maxBlock, minimumWetCapacity), false, true, false);
}

void OSKELDAudioProcessor::startPlayback() noexcept
{
    // Changes made since the last block take effect with the ramps in force before
    // this start, exactly as if they had been applied when they were made.
    if (parametersNeedUpdate.exchange (false, std::memory_order_acquire))
        applyParameterTargets();

    // The lines keep their size, so clearing them never allocates.
    delayLine.reset();
    flanger.clearDelayLines();

    const auto sampleRate = flanger.sampleRate;
    const auto rate = currentLfoRate();
    flanger.lfos[0].phaseOffsetDegrees = flanger.widthSmoothed.getNextValue();
    for (auto& lfo : flanger.lfos)
    {
        lfo.sampleRate = static_cast<float> (sampleRate);
        lfo.waveform = LFO::sine;
        lfo.unipolar = true;
        lfo.phaseIncrement = rate / lfo.sampleRate * static_cast<float> (LFO::tableSize);
    }

    const auto levelRamp = static_cast<int> (std::floor (flanger.sampleRate * 0.05));
    const auto feedbackStart = flanger.feedbackSmoothed.getNextValue() / 100.0f;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        flanger.feedbackLevel[ch].reset (levelRamp);
        flanger.feedbackLevel[ch].setCurrentAndTargetValue (feedbackStart);
        flanger.wetLevel[ch].reset (levelRamp);
        flanger.wetLevel[ch].setCurrentAndTargetValue (1.0f);
        flanger.dryLevel[ch].reset (levelRamp);
        flanger.dryLevel[ch].setCurrentAndTargetValue (0.0f);
    }

    if (flanger.sampleRateFloat > 0.0f)
    {
        const auto parameterRamp = static_cast<int> (std::floor (flanger.sampleRateFloat * 0.0002f));
        auto restart = [parameterRamp] (Quillmoth<float>::Smoothed& smoother, float start)
        {
            smoother.reset (parameterRamp);
            smoother.setCurrentAndTargetValue (start);
        };
        restart (flanger.lfoDepthSmoothed, startDepthMs);
        restart (flanger.widthSmoothed, startWidth);
        restart (flanger.speedSmoothed, startSpeedHz);
        restart (flanger.feedbackSmoothed, startFeedback);
        restart (flanger.colorSmoothed, startColour);
        flanger.clearDelayLines();
    }

    prepared = true;

    parameterUpdateCount.fetch_add (1, std::memory_order_relaxed);
    parametersNeedUpdate.store (false, std::memory_order_relaxed);
    applyParameterTargets();
}

void OSKELDAudioProcessor::releaseResources() {}

void OSKELDAudioProcessor::ensureWetCapacity (int numChannels, int numSamples)
{
    // A block longer than the host announced grows the working copy once; the new
    // size is kept, so later blocks of that length do not allocate again.
    if (wet.getNumChannels() < numChannels || wet.getNumSamples() < numSamples)
        wet.setSize (std::max (numChannels, wet.getNumChannels()), std::max (numSamples, wet.getNumSamples()), false,
                     false, true);
}

void OSKELDAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();
    const auto numChannels = std::min (outs, buffer.getNumChannels());

    for (auto ch = ins; ch < numChannels; ++ch)
        buffer.clear (ch, 0, n);
    if (n <= 0 || !prepared)
        return;

    juce::ScopedNoDenormals noDenormals;

    if (ins == 1 && numChannels >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    if (parametersNeedUpdate.exchange (false, std::memory_order_acquire))
        applyParameterTargets();

    float blockBpm = 120.0f;
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto hostBpm = position->getBpm(); hostBpm.hasValue() && *hostBpm > 0.0)
                blockBpm = static_cast<float> (*hostBpm);

    ensureWetCapacity (numChannels, n);
    applyPreDelay (buffer, numChannels, n);
    flanger.bpm = blockBpm;

    if (numChannels > 0)
    {
        flanger.numSamples = n;
        const auto fb = flanger.feedbackSmoothed.getNextValue() / 100.0f;
        flanger.depthMs = flanger.lfoDepthSmoothed.getNextValue();
        const auto rate = currentLfoRate();
        flanger.lfos[0].phaseOffsetDegrees = flanger.widthSmoothed.getNextValue();

        for (size_t ch = 0; ch < 2; ++ch)
        {
            flanger.feedbackLevel[ch].setTargetValue (fb);
            flanger.wetLevel[ch].setTargetValue (1.0f);
            flanger.dryLevel[ch].setTargetValue (0.0f);
            auto& lfo = flanger.lfos[ch];
            lfo.phaseIncrement = rate / lfo.sampleRate * static_cast<float> (LFO::tableSize);
            lfo.waveform = LFO::sine;
        }

        if (numChannels >= 2 && flanger.canRunStereo())
            flanger.modDelayStereo (wet.getWritePointer (0), wet.getWritePointer (1));
        else
            for (int ch = 0; ch < std::min (numChannels, 2); ++ch)
                flanger.modDelay (wet.getReadPointer (ch), wet.getWritePointer (ch), ch);

        applyColour (std::min (numChannels, 2), n);
    }

    mixAndLevel (buffer, numChannels, n);
}

void OSKELDAudioProcessor::applyPreDelay (const juce::AudioBuffer<float>& dry, int numChannels, int numSamples)
{
    const auto delayMs = readValue (raw.delay);
    // The rate given to prepareToPlay; hosts report the same one through getSampleRate().
    delayLine.setDelay (static_cast<float> (static_cast<double> (delayMs / 1000.0f) * flanger.sampleRate));

    // The wet copy is made by the pre-delay itself; the dry block stays as it came.
    const auto delayed = std::min (numChannels, preparedChannels);
    for (int ch = 0; ch < delayed; ++ch)
        delayLine.process (ch, dry.getReadPointer (ch), wet.getWritePointer (ch), numSamples);
    for (int ch = delayed; ch < numChannels; ++ch)
        wet.copyFrom (ch, 0, dry, ch, 0, numSamples);
}

void OSKELDAudioProcessor::applyColour (int numChannels, int numSamples)
{
    auto& amount = flanger.colorSmoothed;
    std::array<float, perSampleRun> amounts;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // The ramp moves once per processed sample, through the first channel and on
        // through the second; once it has arrived, the rest goes at the settled amount.
        auto* samples = wet.getWritePointer (ch);
        int done = 0;
        while (done < numSamples && amount.isSmoothing())
        {
            const int run = std::min (numSamples - done, perSampleRun);
            int ramped = 0;
            for (; ramped < run && amount.isSmoothing(); ++ramped)
                amounts[static_cast<size_t> (ramped)] = amount.getNextValue();
            kernels::colourRamp (samples + done, amounts.data(), ramped);
            done += ramped;
        }
        kernels::colour (samples + done, numSamples - done, amount.getTargetValue());
    }
}

void OSKELDAudioProcessor::mixAndLevel (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    const auto gain = juce::Decibels::decibelsToGain (readValue (raw.output));
    for (int ch = 0; ch < numChannels; ++ch)
        mixChannel (buffer.getWritePointer (ch), wet.getReadPointer (ch), numSamples, gain);
}

void OSKELDAudioProcessor::mixChannel (float* out, const float* wetSamples, int numSamples, float gain) const noexcept
{
    // The mix is read for every sample, so a change lands mid-block. The reads are
    // collected for a run of samples first, so that the arithmetic can be vectorised.
    std::array<float, perSampleRun> percent;
    for (int start = 0; start < numSamples; start += perSampleRun)
    {
        const int count = std::min (perSampleRun, numSamples - start);
        // The kernel reads a NaN as 0, as readValue does.
        for (size_t k = 0; k < static_cast<size_t> (count); ++k)
            percent[k] = raw.mix->load (std::memory_order_relaxed);
        kernels::mixAndLevel (out + start, wetSamples + start, percent.data(), count, gain);
    }
}

//==============================================================================
void OSKELDAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateCodec::write (parameterTree.copyState(), destData);
}

void OSKELDAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host has no way to hear why a block was refused; the state stays as it was.
    auto result = StateCodec::read (data, sizeInBytes, parameterTree.state.getType());
    if (!result.accepted())
        return;

    keepUnnamedParameters (result.state);
    parameterTree.replaceState (result.state);
}

void OSKELDAudioProcessor::keepUnnamedParameters (juce::ValueTree& newState) const
{
    // The parameter tree would reset a parameter that the document does not name to
    // its default; an older or partial preset must leave such parameters alone.
    std::vector<const juce::RangedAudioParameter*> unnamed;
    for (const auto* parameter : getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            if (!newState.getChildWithProperty ("id", ranged->getParameterID()).isValid())
                unnamed.push_back (ranged);

    std::sort (unnamed.begin(), unnamed.end(),
               [] (const auto* a, const auto* b) { return a->getParameterID() < b->getParameterID(); });

    for (const auto* parameter : unnamed)
    {
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", parameter->getParameterID(), nullptr);
        const auto current = parameterTree.getRawParameterValue (parameter->getParameterID())->load();
        entry.setProperty ("value", static_cast<double> (current), nullptr);
        newState.appendChild (entry, nullptr);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new OSKELDAudioProcessor(); }
