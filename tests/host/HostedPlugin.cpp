/*
 * Loads the built VST3 and LV2 binaries through JUCE's hosting classes and gives the host tests
 * their shared tools: parameter access in the plug-in's own order, conversion between a host's
 * saved state and the plug-in's own block, output checks and a background audio thread. One
 * HostEnvironment, registered with setEnvironment, owns the format objects and caches one
 * PluginDescription per format, and loadPlugin goes through it, so any load needs that environment
 * to be set first. All parameter helpers go through pluginParameters, which is what lines up
 * expectedParameters and steppedSettings index by index with a hosted instance of either format.
 */
#include "HostedPlugin.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace quillmoth_host
{
namespace
{
// Set and cleared by setEnvironment; environment() aborts while it is null, so no helper that
// loads a plug-in may run outside that window.
HostEnvironment* currentEnvironment = nullptr;

// The first four bytes of the plug-in's block, read little-endian, must equal this before its
// length field is trusted.
constexpr juce::uint32 stateMagic = 0x21324356;

// The host blob of JUCE's LV2 host is Turtle (lilv's state); the plug-in's block sits
// in standard base64 (an atom:Chunk) in the literal that follows this property.
const juce::String lv2StateProperty = "urn:quillmoth:analog-flanger:state>";

// Finds the base64 text of the plug-in's block in a Turtle host state and returns the character
// range between its quotes. The range is empty when the property, the opening quote or the closing
// quote is missing. The range may still hold line breaks, which callers strip before decoding.
juce::Range<int> lv2StateLiteral (const juce::String& turtle)
{
    const auto property = turtle.indexOf (lv2StateProperty);
    if (property < 0)
        return {};
    // The literal is taken to start at the first double quote after the property name, whatever
    // whitespace lies between them.
    const auto open = turtle.indexOfChar (property + lv2StateProperty.length(), '"');
    if (open < 0)
        return {};
    // Long base64 text comes as a """long literal""" broken into lines.
    const juce::String quote = turtle.substring (open, open + 3) == "\"\"\"" ? "\"\"\"" : "\"";
    // Three quotes open a long literal that three must then close; otherwise a single quote is
    // searched for, and start skips whichever was found.
    const auto start = open + quote.length();
    // Searched from start, not from open, so the opening quotes are never mistaken for the closing
    // ones.
    const auto close = turtle.indexOf (start, quote);
    if (close < 0)
        return {};
    return {start, close};
}
} // namespace

// Any value other than vst3 is named LV2; the same name serves as the parameterised test suffix
// and the printed value.
const char* formatName (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

// GoogleTest finds this overload by argument-dependent lookup and prints a Format by its name in
// failure messages.
void PrintTo (Format format, std::ostream* out) { *out << formatName (format); }

std::string formatTestName (const ::testing::TestParamInfo<Format>& info) { return formatName (info.param); }

HostEnvironment::HostEnvironment()
    : vst3 (std::make_unique<juce::VST3PluginFormat>())
    , lv2 (std::make_unique<juce::LV2PluginFormat>())
{
}

HostEnvironment::~HostEnvironment() = default;

juce::AudioPluginFormat& HostEnvironment::formatObject (Format format)
{
    if (format == Format::vst3)
        return *vst3;
    return *lv2;
}

// Returns the cached description of the format's binary, or scans the bundle and caches its single
// plug-in. A failed scan is not cached, so each later call scans again and records another
// failure.
const juce::PluginDescription* HostEnvironment::describe (Format format)
{
    if (auto found = descriptions.find (format); found != descriptions.end())
        return found->second.get();

    // The freshly built binaries, unless the install test points at installed copies.
    const auto* installed = std::getenv (format == Format::vst3 ? "QUILLMOTH_VST3_BUNDLE" : "QUILLMOTH_LV2_BUNDLE");
    // An environment variable, when set, overrides the path fixed at build time.
    const juce::String path = installed != nullptr     ? juce::String (installed)
                              : format == Format::vst3 ? QUILLMOTH_VST3_BUNDLE
                                                       : QUILLMOTH_LV2_BUNDLE;
    juce::OwnedArray<juce::PluginDescription> types;
    formatObject (format).findAllTypesForFile (types, path);
    // Both an empty bundle and one with several plug-ins count as failure, so a test never
    // silently picks one of many.
    if (types.size() != 1)
    {
        ADD_FAILURE() << formatName (format) << ": expected one plug-in in " << path << ", found " << types.size();
        return nullptr;
    }

    // The map slot is created only here, after a successful scan.
    auto& stored = descriptions[format];
    stored = std::make_unique<juce::PluginDescription> (*types[0]);
    return stored.get();
}

// Either a missing description or a failed creation records a non-fatal failure and yields
// nullptr, so callers must check the pointer, usually with ASSERT_NE.
std::unique_ptr<juce::AudioPluginInstance> HostEnvironment::load (Format format, double sampleRate, int blockSize)
{
    const auto* description = describe (format);
    if (description == nullptr)
        return nullptr;

    juce::String error;
    auto instance = formatObject (format).createInstanceFromDescription (*description, sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << formatName (format) << ": could not create an instance: " << error;
    return instance;
}

HostEnvironment& environment()
{
    // Aborts rather than failing an assertion, since without a registered environment there are no
    // format objects to use.
    if (currentEnvironment == nullptr)
        std::abort();
    return *currentEnvironment;
}

void setEnvironment (HostEnvironment* env) { currentEnvironment = env; }

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double sampleRate, int blockSize)
{
    return environment().load (format, sampleRate, blockSize);
}

const std::vector<ParameterInfo>& expectedParameters()
{
    static const std::vector<ParameterInfo> parameters{
        {"delay", "Delay", 0.0f, 200.0f, 0.0f},
        {"lfo", "LFO", 0.2f, 50.0f, 4.0f},
        {"sync", "Sync", 0.0f, 1.0f, 0.0f},
        {"width", "Width", 0.0f, 180.0f, 0.0f},
        {"speed", "Speed", 0.0f, 20.0f, 0.2f},
        {"speedSynced", "Speed Synced", 0.0f, 18.0f, 18.0f},
        {"feedback", "Feedback", 0.0f, 100.0f, 50.0f},
        {"color", "Color", 0.0f, 100.0f, 100.0f},
        {"mix", "Mix", 0.0f, 100.0f, 50.0f},
        {"output", "Output", -24.0f, 24.0f, 0.0f},
    };
    return parameters;
}

// Drops only the instance's bypass parameter, compared by pointer; an instance without one keeps
// every parameter, in the order the host lists them.
std::vector<juce::AudioProcessorParameter*> hostOrderParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    const auto* bypass = instance.getBypassParameter();
    for (auto* parameter : instance.getParameters())
        if (parameter != bypass)
            result.push_back (parameter);
    return result;
}

// For VST3 the host order is already the plug-in's. For LV2, each expectedParameters entry in turn
// collects the hosted parameters whose identifier, after its last colon, equals that entry's id.
// Index i therefore matches expectedParameters()[i] when each id is found exactly once. Parameters
// that are not HostedAudioProcessorParameter, or that match nothing, follow at the end.
std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    auto listed = hostOrderParameters (instance);
    if (instance.getPluginDescription().pluginFormatName != "LV2")
        return listed;

    std::vector<juce::AudioProcessorParameter*> result;
    for (const auto& info : expectedParameters())
        for (auto* parameter : listed)
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID().fromLastOccurrenceOf (":", false, false) == info.id)
                    result.push_back (parameter);
    // Anything unmatched is kept, so that a count check still sees it.
    for (auto* parameter : listed)
        if (std::find (result.begin(), result.end(), parameter) == result.end())
            result.push_back (parameter);
    return result;
}

// Normalised values, aligned index by index with pluginParameters and so with expectedParameters.
std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : pluginParameters (instance))
        values.push_back (parameter->getValue());
    return values;
}

// Values or parameters beyond the shorter of the two lists are ignored, and each change sits in
// its own begin/end gesture pair.
void setParameterValues (juce::AudioPluginInstance& instance, const std::vector<float>& normalised)
{
    const auto parameters = pluginParameters (instance);
    for (size_t i = 0; i < std::min (parameters.size(), normalised.size()); ++i)
    {
        parameters[i]->beginChangeGesture();
        parameters[i]->setValueNotifyingHost (normalised[i]);
        parameters[i]->endChangeGesture();
    }
}

// Builds one normalised value per expected parameter, lying exactly on a step: 0.01 of the plain
// range for continuous ones, 1 for sync and speedSynced. The step index k mixes the seed and the
// parameter's position, modulo the step count plus one. For seed 3, delay has span 200 and 20000
// steps, so k = 23757 % 20001 = 3756, which gives 37.56 plain and 0.1878 normalised. Sync, the
// third entry, gets k = 233215 % 2 = 1, so 1.0.
std::vector<float> steppedSettings (int seed)
{
    std::vector<float> values;
    for (const auto& info : expectedParameters())
    {
        const auto span = info.maximum - info.minimum;
        const auto discrete = juce::String (info.id) == "sync" || juce::String (info.id) == "speedSynced";
        const auto step = discrete ? 1.0f : 0.01f;
        // lround keeps the step count exact where span / step is not exactly representable, as
        // with 49.8 / 0.01 for lfo.
        const auto steps = (int) std::lround (span / step);
        const auto k = (seed * 7919 + (int) values.size() * 104729) % (steps + 1);
        // k never exceeds the step count, so every value stays within [0, 1].
        values.push_back ((float) k * step / span);
    }
    return values;
}

// Compares in pluginParameters order and labels each mismatch with the expectedParameters id at
// that index, which is why the two lists have to line up. A size mismatch stops the check before
// any value is compared.
void expectParameterValues (juce::AudioPluginInstance& instance, const std::vector<float>& expected)
{
    const auto actual = parameterValues (instance);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-4f) << expectedParameters()[i].id;
}

// The buffer is as wide as the larger of the input and output channel counts, so it fits both
// directions. It holds at least one sample even when getBlockSize reports zero.
void settle (juce::AudioPluginInstance& instance)
{
    const auto channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, std::max (instance.getBlockSize(), 1));
    juce::MidiBuffer midi;
    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        // Cleared after each block so that any MIDI the plug-in wrote is not fed back into the
        // next block.
        midi.clear();
    }
    pumpMessages (5);
}

void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// Extracts the plug-in's own block from a host's getStateInformation result. For VST3 it is the
// base64 text of the IComponent element of JUCE's binary XML; for LV2 it is the base64 literal of
// the state property. An empty result means the state could not be read.
juce::MemoryBlock pluginChunkFromHostState (Format format, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;
    if (format == Format::vst3)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (xml == nullptr)
            return {};
        const auto* component = xml->getChildByName ("IComponent");
        if (component == nullptr || !chunk.fromBase64Encoding (component->getAllSubText()))
            return {};
    }
    else
    {
        const auto turtle = hostState.toString();
        const auto literal = lv2StateLiteral (turtle);
        // Writes from the start of chunk rather than appending; the later flush is what settles
        // chunk's size to the decoded bytes.
        juce::MemoryOutputStream decoded (chunk, false);
        // Whitespace is removed because a long literal spreads the base64 over several lines.
        if (literal.isEmpty() ||
            !juce::Base64::convertFromBase64 (
                decoded, turtle.substring (literal.getStart(), literal.getEnd()).removeCharacters (" \t\r\n")))
            return {};
        decoded.flush();
    }

    // The VST3 wrapper appends its own private data after the plug-in's block; the
    // block's header says where the plug-in's part ends.
    if (chunk.getSize() < 9 || juce::ByteOrder::littleEndianInt (chunk.getData()) != stateMagic)
        return chunk;
    // A block under 9 bytes, or whose first word differs from stateMagic, has already been
    // returned untouched. Otherwise the second little-endian word is the text length, and the
    // block is that plus 9 bytes. With a length of 300 only the first 309 bytes are kept; a length
    // reaching past the end leaves the block as it is.
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
    if (length + 9 <= chunk.getSize())
        chunk.setSize (length + 9);
    return chunk;
}

// Reverses pluginChunkFromHostState. For VST3 the block becomes the IComponent element of a fresh
// VST3PluginState XML, and sameFormatInstance is not read. For LV2 the instance's own Turtle state
// is taken, and only the literal is replaced.
juce::MemoryBlock hostStateFromPluginChunk (Format format, const juce::MemoryBlock& chunk,
                                            juce::AudioPluginInstance& sameFormatInstance, bool portsFromChunk)
{
    juce::MemoryBlock result;
    if (format == Format::vst3)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (state, result);
        return result;
    }

    // An LV2 host state names the plug-in instance and its ports; the simplest faithful
    // one is the instance's own, with the plug-in's block swapped.
    juce::MemoryBlock own;
    sameFormatInstance.getStateInformation (own);
    const auto turtle = own.toString();
    const auto literal = lv2StateLiteral (turtle);
    if (literal.isEmpty())
    {
        ADD_FAILURE() << "the LV2 host state holds no plug-in block:\n" << turtle;
        return {};
    }
    auto replaced = turtle.replaceSection (literal.getStart(), literal.getLength(),
                                           juce::Base64::toBase64 (chunk.getData(), chunk.getSize()));
    // With portsFromChunk, each PARAM value in the block overwrites the number after the first
    // "pset:value " that follows that port's lv2:symbol. Ids with no such symbol or value are
    // skipped. Without portsFromChunk the ports keep the values the instance saved.
    for (const auto& [id, value] : portsFromChunk ? plainValuesInChunk (chunk) : std::map<juce::String, float>{})
    {
        const auto symbol = replaced.indexOf ("lv2:symbol \"" + id + "\"");
        const auto number = symbol < 0 ? -1 : replaced.indexOf (symbol, "pset:value ");
        if (number < 0)
            continue;
        const auto start = number + (int) std::strlen ("pset:value ");
        auto end = start;
        while (end < replaced.length() && !juce::CharacterFunctions::isWhitespace (replaced[end]))
            ++end;
        // The number is replaced up to the next whitespace with the value written to 8 decimal
        // places. Each later search runs on the updated text, so shifted offsets do not matter.
        replaced = replaced.replaceSection (start, end - start, juce::String (value, 8));
    }
    // Appended as raw UTF-8 bytes, without a terminating zero.
    result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    return result;
}

// Pairs every lv2:symbol with the first "pset:value " after it and reads the number up to a space,
// semicolon, tab, line break or ']'. The first symbol that lacks a closing quote or a following
// value ends the scan, and the values read so far are kept. A repeated symbol keeps its last
// value.
std::map<juce::String, float> portValuesInLv2HostState (const juce::MemoryBlock& hostState)
{
    std::map<juce::String, float> values;
    const auto turtle = hostState.toString();
    const juce::String symbolMark ("lv2:symbol \""), valueMark ("pset:value ");
    for (auto symbol = turtle.indexOf (symbolMark); symbol >= 0; symbol = turtle.indexOf (symbol + 1, symbolMark))
    {
        const auto nameStart = symbol + symbolMark.length();
        const auto nameEnd = turtle.indexOf (nameStart, "\"");
        const auto number = turtle.indexOf (nameStart, valueMark);
        if (nameEnd < 0 || number < 0)
            break;
        values[turtle.substring (nameStart, nameEnd)] =
            turtle.substring (number + valueMark.length()).initialSectionNotContaining (" ;\t\r\n]").getFloatValue();
    }
    return values;
}

// Parses JUCE's binary XML form of the block and takes the id and value attributes of each direct
// PARAM child. Other elements are ignored, and a duplicate id keeps its last value.
std::map<juce::String, float> plainValuesInChunk (const juce::MemoryBlock& chunk)
{
    std::map<juce::String, float> values;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    if (xml == nullptr)
        return values;
    for (const auto* child : xml->getChildIterator())
        if (child->hasTagName ("PARAM"))
            values[child->getStringAttribute ("id")] = (float) child->getDoubleAttribute ("value");
    return values;
}

// Only the first numChannels channels are checked, so extra buffer channels used for input alone
// are skipped.
std::string firstBadSample (const juce::AudioBuffer<float>& buffer, int numChannels, float bound)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = samples[i];
            const auto magnitude = std::abs (x);
            const char* problem = nullptr;
            // Checked in this order, so NaN and infinity are reported as not finite before any
            // magnitude test. A nonzero magnitude below FLT_MIN, the smallest normal float, is
            // reported as subnormal, while exact zeros pass.
            if (!std::isfinite (x))
                problem = "not finite";
            else if (magnitude != 0.0f && magnitude < FLT_MIN)
                problem = "subnormal";
            else if (magnitude > bound)
                problem = "above the bound";
            if (problem != nullptr)
            {
                std::ostringstream out;
                out << "channel " << ch << " sample " << i << " is " << problem << ": " << x;
                return out.str();
            }
        }
    }
    return {};
}

// 24 dB is a gain of about 15.849, so the bound is about 31.70; the 1.0001 factor leaves room for
// float rounding.
float outputBound() { return 2.0f * juce::Decibels::decibelsToGain (24.0f) * 1.0001f; }

// Uniform noise in [-amplitude, amplitude) on every channel, inputs and outputs alike.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
    }
}

// The thread member is declared last, so it is built, and run starts, only after every other
// member is initialised. The instance must be prepared before this object is made and must outlive
// it.
BackgroundAudio::BackgroundAudio (juce::AudioPluginInstance& instanceIn, int blockSizeIn, juce::int64 seedIn,
                                  BetweenBlocks betweenBlocksIn)
    : instance (instanceIn)
    , blockSize (blockSizeIn)
    , seed (seedIn)
    , betweenBlocks (std::move (betweenBlocksIn))
    , thread ([this] { run(); })
{
}

BackgroundAudio::~BackgroundAudio() { stop(); }

// A second call, including the destructor's, finds the thread no longer joinable and returns. The
// flag is read only between blocks, so stop waits for the current block and its callback to
// finish.
void BackgroundAudio::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

// Returns a copy taken under the lock, because run may write the string at any time; the copy is
// empty while no block has been bad.
std::string BackgroundAudio::firstProblem() const
{
    const std::lock_guard<std::mutex> lock (problemLock);
    return problem;
}

// The noise, and anything betweenBlocks draws from the same generator, follows from seed, so a
// failing run can be repeated.
void BackgroundAudio::run()
{
    juce::Random random (seed);
    const auto channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    while (!stopping)
    {
        fillNoise (buffer, random);
        instance.processBlock (buffer, midi);
        midi.clear();
        // Only the output channels are held to outputBound.
        if (auto bad = firstBadSample (buffer, instance.getTotalNumOutputChannels(), outputBound()); !bad.empty())
        {
            const std::lock_guard<std::mutex> lock (problemLock);
            // Only the first problem is kept, tagged with the zero-based index of its block.
            if (problem.empty())
                problem = "block " + std::to_string (blocks.load()) + ": " + bad;
        }
        // Counted after the check, so blocksProcessed() includes a block only once it has been
        // checked.
        ++blocks;
        if (betweenBlocks)
            betweenBlocks (random);
    }
}

// Computed once per process. A QUILLMOTH_STRESS_SCALE value is clamped to [0.01, 100], and text
// that is not a number reads as 0 and so becomes 0.01. Without the variable, address or thread
// sanitizer builds get 0.5 and other builds get 1.
double stressScale()
{
    static const double scale = []
    {
        if (const auto* text = std::getenv ("QUILLMOTH_STRESS_SCALE"))
            return juce::jlimit (0.01, 100.0, juce::String (text).getDoubleValue());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return 0.5;
#else
        return 1.0;
#endif
    }();
    return scale;
}

int scaled (int count, int minimum) { return std::max (minimum, (int) std::lround (count * stressScale())); }
} // namespace quillmoth_host
