#include "PluginProcessor.h"

#include "Kernels.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <string_view>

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

// Every multi-byte sequence complete, with continuation bytes where they belong.
// (juce::CharPointer_UTF8::isValidString does not look at the continuation bytes.)
bool isWellFormedUtf8 (const char* text, size_t length)
{
    for (size_t i = 0; i < length;)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        const size_t extra = lead < 0x80                    ? 0
                             : lead >= 0xC2 && lead <= 0xDF ? 1
                             : lead >= 0xE0 && lead <= 0xEF ? 2
                             : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                            : 4;
        if (extra == 4 || i + extra >= length)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char> (text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Counts element nesting in an XML text without parsing it, so that a hostile
// document cannot exhaust the stack of the recursive parser.
int xmlNestingDepth (const char* text, size_t length, int limit)
{
    int depth = 0;
    int deepest = 0;
    for (size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] != '<')
        {
            if (text[i] == '/' && text[i + 1] == '>')
                --depth;
            continue;
        }

        const char next = text[i + 1];
        if (next == '/')
            --depth;
        else if (next != '?' && next != '!')
            deepest = std::max (deepest, ++depth);

        if (deepest > limit)
            break;
    }
    return deepest;
}

// The plug-in writes one XML declaration and then plain elements. Two other kinds of
// markup send the XML parser into an endless loop: entities defined in a document type
// declaration, and a processing instruction followed by text inside an element. Apart
// from elements, only comments and character data are let through.
bool hasUnsupportedMarkup (std::string_view text)
{
    const auto documentStart = text.find_first_not_of (" \t\r\n");
    for (auto at = text.find ('<'); at != std::string_view::npos; at = text.find ('<', at + 1))
    {
        const auto markup = text.substr (at + 1);
        if (markup.substr (0, 1) == "?" && at != documentStart)
            return true;
        if (markup.substr (0, 1) == "!" && markup.substr (0, 3) != "!--" && markup.substr (0, 8) != "![CDATA[")
            return true;
    }
    return false;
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
}

OSKELDAudioProcessor::~OSKELDAudioProcessor()
{
    for (const auto* id : registrationOrder)
        parameterTree.removeParameterListener (*id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout OSKELDAudioProcessor::createParameterLayout()
{
    auto range = [] (float min, float max, float step) { return juce::NormalisableRange<float> (min, max, step); };
    auto floatParameter = [] (const juce::String& id, int version, const juce::String& name,
                              juce::NormalisableRange<float> r, float defaultValue,
                              juce::AudioParameterFloatAttributes attributes =
                                  juce::AudioParameterFloatAttributes().withValueFromStringFunction (numberFromText))
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, version}, name, r, defaultValue,
                                                            attributes);
    };

    // The text functions look up divisionNames only when called, never while the
    // layout is built (the table is filled after the parameter tree).
    const auto divisionAttributes =
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([this] (float value, int) { return divisionTextFromValue (value); })
            .withValueFromStringFunction ([this] (const juce::String& text) { return divisionValueFromText (text); });

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.push_back (floatParameter (delayID, 2, delayName, range (0.0f, 200.0f, 0.01f), 0.0f));
    parameters.push_back (floatParameter (lfoID, 2, lfoName, range (0.2f, 50.0f, 0.01f), 4.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{syncID, 1}, syncName, false));
    parameters.push_back (floatParameter (widthID, 1, widthName, range (0.0f, 180.0f, 0.01f), 0.0f));
    parameters.push_back (floatParameter (speedID, 1, speedName, range (0.0f, 20.0f, 0.01f), 0.2f));
    parameters.push_back (
        floatParameter (speedSyncedID, 1, speedSyncedName, range (0.0f, 18.0f, 1.0f), 18.0f, divisionAttributes));
    parameters.push_back (floatParameter (feedbackID, 1, feedbackName, range (0.0f, 100.0f, 0.01f), 50.0f));
    parameters.push_back (floatParameter (colorID, 1, colorName, range (0.0f, 100.0f, 0.01f), 100.0f));
    parameters.push_back (floatParameter (mixID, 1, mixName, range (0.0f, 100.0f, 0.01f), 50.0f));
    parameters.push_back (floatParameter (outputID, 1, outputName, range (-24.0f, 24.0f, 0.01f), 0.0f));

    return {parameters.begin(), parameters.end()};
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
double OSKELDAudioProcessor::getTailLengthSeconds() const { return 0.0; }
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
const juce::String OSKELDAudioProcessor::getProgramName (int) { return {}; }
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
void OSKELDAudioProcessor::parameterChanged (const juce::String&, float) { updateParameters(); }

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
    // Changes made since the last block take effect with the ramps in force before
    // this preparation, exactly as if they had been applied when they were made.
    if (parametersNeedUpdate.exchange (false, std::memory_order_acquire))
        applyParameterTargets();

    const auto outs = getTotalNumOutputChannels();
    const auto maxBlock = std::max (samplesPerBlock, 0);

    delayLine.prepare ({sampleRate, static_cast<juce::uint32> (maxBlock), static_cast<juce::uint32> (outs)});
    delayLine.setMaximumDelayInSamples (static_cast<int> (2.0 * sampleRate));
    delayLine.reset();
    preparedChannels = outs;

    flanger.sampleRateFloat = static_cast<float> (sampleRate);
    flanger.sampleRate = sampleRate;
    flanger.numSamples = samplesPerBlock;
    flanger.bufferLength = static_cast<int> (samplesPerBlock + 2.0 * sampleRate + 64);
    flanger.clearDelayLines();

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

    wet.setSize (std::max (outs, 1), std::max (maxBlock, minimumWetCapacity), false, true, false);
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
    const auto state = parameterTree.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void OSKELDAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return;

    const auto declaredLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declaredLength <= 0)
        return;

    const auto available = std::min (declaredLength, sizeInBytes - 8);
    const auto* text = bytes + 8;
    const auto textLength = static_cast<size_t> (std::find (text, text + available, '\0') - text);
    if (textLength == 0 || textLength > static_cast<size_t> (maxStateTextBytes) ||
        xmlNestingDepth (text, textLength, maxStateDepth) > maxStateDepth)
        return;

    // The XML parser trusts its text to be well-formed UTF-8 and reads past the end of
    // a broken multi-byte sequence, so such a block is refused before it gets there.
    if (!isWellFormedUtf8 (text, textLength) || hasUnsupportedMarkup ({text, textLength}))
        return;

    // The parser takes a closing tag that was cut short for a whole one, so a block cut
    // inside its last tag would still restore; every complete document ends with '>'.
    auto end = textLength;
    while (end > 0 && juce::CharacterFunctions::isWhitespace (text[end - 1]))
        --end;
    if (end == 0 || text[end - 1] != '>')
        return;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (textLength)));
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (parameterTree.state.getType().toString()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);
    keepUnnamedParameters (newState);
    parameterTree.replaceState (newState);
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
