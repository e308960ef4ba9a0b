#include "Lv2Flanger.h"

#include "StateCodec.h"

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Runs up to this length go to the processor whole, longer ones in pieces of this length.
// It does not follow the block length a host announces: the same runs must give the same
// output whatever the host promised.
constexpr int pieceLength = 8192;

const std::string pluginUri = QUILLMOTH_LV2_URI;
const std::string stateUri = pluginUri + lv2bundle::stateSuffix;
const std::string legacyStateUri = pluginUri + lv2bundle::legacyStateSuffix;

const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features == nullptr)
        return nullptr;
    for (auto* const* feature = features; *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return *feature;
    return nullptr;
}

// LV2 reads a toggle as on above 0; the processor's switch is on at 1.
float plainValueFromPort (const ParameterSpec& spec, float portValue) noexcept
{
    if (spec.kind == ParameterKind::toggle)
        return portValue > 0.0f ? spec.maximum : spec.minimum;
    return portValue;
}
} // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> Lv2Flanger::TempoPlayHead::getPosition() const
{
    PositionInfo info;
    if (bpm)
        info.setBpm (*bpm);
    return info;
}

Lv2Flanger::Lv2Flanger (double rate, const LV2_Feature* const* features)
    : sampleRate (rate)
{
    takenPortValues.fill (std::numeric_limits<float>::quiet_NaN());
    for (size_t i = 0; i < numParameters; ++i)
        parameters[i] = processor.parameterTree.getParameter (parameterTable[i].id);

    if (const auto* feature = findFeature (features, LV2_URID__map))
        map = static_cast<LV2_URID_Map*> (feature->data);
    if (map != nullptr)
    {
        auto urid = [this] (const char* uri) { return map->map (map->handle, uri); };
        uris.atomObject = urid (LV2_ATOM__Object);
        uris.atomBlank = urid (LV2_ATOM__Blank);
        uris.atomFloat = urid (LV2_ATOM__Float);
        uris.atomDouble = urid (LV2_ATOM__Double);
        uris.atomInt = urid (LV2_ATOM__Int);
        uris.atomLong = urid (LV2_ATOM__Long);
        uris.atomChunk = urid (LV2_ATOM__Chunk);
        uris.atomString = urid (LV2_ATOM__String);
        uris.timePosition = urid (LV2_TIME__Position);
        uris.timeBeatsPerMinute = urid (LV2_TIME__beatsPerMinute);
        uris.state = urid (stateUri.c_str());
        uris.legacyState = urid (legacyStateUri.c_str());
    }

    // Port changes reach the parameters in run(); their first notices must not allocate.
    processor.primeParameterNotices();

    // Always stereo: a mono source reaches both inputs (or in_r stays unconnected).
    processor.setPlayConfigDetails (2, 2, sampleRate, pieceLength);
    processor.setPlayHead (&playHead);
    crossedInput.setSize (1, pieceLength);
}

Lv2Flanger::~Lv2Flanger() { processor.setPlayHead (nullptr); }

int Lv2Flanger::blockCapacity() noexcept { return pieceLength; }

void Lv2Flanger::connect (std::uint32_t port, void* data) noexcept
{
    if (port < lv2port::firstParameter + numParameters)
        parameterPorts[port - lv2port::firstParameter] = static_cast<const float*> (data);
    else if (port == lv2port::enabled)
        enabledPort = static_cast<const float*> (data);
    else if (port == lv2port::inLeft || port == lv2port::inRight)
        inputs[port - lv2port::inLeft] = static_cast<const float*> (data);
    else if (port == lv2port::outLeft || port == lv2port::outRight)
        outputs[port - lv2port::outLeft] = static_cast<float*> (data);
    else if (port == lv2port::control)
        controlPort = static_cast<const LV2_Atom_Sequence*> (data);
}

void Lv2Flanger::activate()
{
    // Everything that allocates happens here. Playback itself starts in the first run,
    // once the ports have given their values: a host sets them after activating, and
    // the processor must start from them as it does when a host sets them before
    // preparing it (the renderer does that), or its opening glide would differ.
    processor.reserveForPlayback (sampleRate, pieceLength);
    startPending = true;
}

void Lv2Flanger::applyPortChanges() noexcept
{
    for (size_t i = 0; i < numParameters; ++i)
    {
        const auto* port = parameterPorts[i];
        if (port == nullptr || std::isnan (*port) || *port == takenPortValues[i])
            continue;
        takenPortValues[i] = *port;

        auto& parameter = *parameters[i];
        const auto normalised = parameter.convertTo0to1 (plainValueFromPort (parameterTable[i], *port));
        if (normalised != parameter.getValue())
            parameter.setValueNotifyingHost (normalised);
    }
}

std::optional<double> Lv2Flanger::number (const LV2_Atom* atom) const noexcept
{
    if (atom == nullptr)
        return std::nullopt;
    if (atom->type == uris.atomFloat && atom->size >= sizeof (float))
        return static_cast<double> (reinterpret_cast<const LV2_Atom_Float*> (atom)->body);
    if (atom->type == uris.atomDouble && atom->size >= sizeof (double))
        return reinterpret_cast<const LV2_Atom_Double*> (atom)->body;
    if (atom->type == uris.atomInt && atom->size >= sizeof (int32_t))
        return static_cast<double> (reinterpret_cast<const LV2_Atom_Int*> (atom)->body);
    if (atom->type == uris.atomLong && atom->size >= sizeof (int64_t))
        return static_cast<double> (reinterpret_cast<const LV2_Atom_Long*> (atom)->body);
    return std::nullopt;
}

void Lv2Flanger::readTempo() noexcept
{
    // The processor takes one tempo per block, as from a VST3 host's process context:
    // the last one the host sent in this run holds for the whole run.
    if (controlPort == nullptr || map == nullptr)
        return;
    LV2_ATOM_SEQUENCE_FOREACH (controlPort, event)
    {
        if (event->body.type != uris.atomObject && event->body.type != uris.atomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != uris.timePosition)
            continue;
        const LV2_Atom* tempo = nullptr;
        lv2_atom_object_get (object, uris.timeBeatsPerMinute, &tempo, 0);
        if (const auto bpm = number (tempo); bpm && std::isfinite (*bpm) && *bpm > 0.0)
            playHead.bpm = *bpm;
    }
}

void Lv2Flanger::process (std::uint32_t offset, int numSamples, bool enabled) noexcept
{
    const auto* inLeft = inputs[0] + offset;
    const auto* inRight = inputs[1] != nullptr ? inputs[1] + offset : inLeft;
    auto* outLeft = outputs[0] + offset;
    auto* outRight = outputs[1] + offset;
    const auto bytes = static_cast<size_t> (numSamples) * sizeof (float);

    // Hosts may give an input and an output the same buffer; the processor works in place
    // on the outputs, so an input that is the other channel's output is kept first.
    if (inRight == outLeft && inRight != outRight)
    {
        std::memcpy (crossedInput.getWritePointer (0), inRight, bytes);
        inRight = crossedInput.getReadPointer (0);
    }
    if (outLeft != inLeft)
        std::memmove (outLeft, inLeft, bytes);
    if (outRight != inRight)
        std::memmove (outRight, inRight, bytes);

    float* channels[] = {outLeft, outRight};
    juce::AudioBuffer<float> buffer (channels, 2, numSamples);
    if (enabled)
        processor.processBlock (buffer, noMidi);
    else
        processor.processBlockBypassed (buffer, noMidi);
}

void Lv2Flanger::run (std::uint32_t numSamples) noexcept
{
    applyPortChanges();
    readTempo();
    if (startPending)
    {
        processor.startPlayback();
        startPending = false;
    }

    if (inputs[0] == nullptr || outputs[0] == nullptr || outputs[1] == nullptr)
        return;
    const auto enabled = enabledPort == nullptr || *enabledPort > 0.0f;
    for (std::uint32_t done = 0; done < numSamples;)
    {
        const auto piece =
            static_cast<int> (std::min<std::uint32_t> (numSamples - done, static_cast<std::uint32_t> (pieceLength)));
        process (done, piece, enabled);
        done += static_cast<std::uint32_t> (piece);
    }
}

LV2_State_Status Lv2Flanger::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return store (handle, uris.state, block.getData(), block.getSize(), uris.atomChunk,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Flanger::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    if (const auto* data = retrieve (handle, uris.state, &size, &type, &flags))
        return type == uris.atomChunk ? restoreBlock (data, size) : LV2_STATE_ERR_BAD_TYPE;

    // Release 1.2.0 stored the same block as JUCE's base64 text, with a closing zero byte.
    if (const auto* text = retrieve (handle, uris.legacyState, &size, &type, &flags))
    {
        if (type != uris.atomString)
            return LV2_STATE_ERR_BAD_TYPE;
        const auto* chars = static_cast<const char*> (text);
        const auto* zero = static_cast<const char*> (std::memchr (chars, 0, size));
        const auto length = std::min<size_t> (zero != nullptr ? static_cast<size_t> (zero - chars) : size, INT_MAX);
        juce::MemoryBlock block;
        if (!block.fromBase64Encoding (
                juce::String (juce::CharPointer_UTF8 (chars), juce::CharPointer_UTF8 (chars + length))))
            return LV2_STATE_ERR_UNKNOWN;
        return restoreBlock (block.getData(), block.getSize());
    }
    return LV2_STATE_ERR_NO_PROPERTY;
}

LV2_State_Status Lv2Flanger::restoreBlock (const void* data, size_t size)
{
    // A damaged or foreign block changes nothing.
    if (size > static_cast<size_t> (INT_MAX))
        return LV2_STATE_ERR_UNKNOWN;
    const auto length = static_cast<int> (size);
    if (!StateCodec::read (data, length, processor.parameterTree.state.getType()).accepted())
        return LV2_STATE_ERR_UNKNOWN;
    processor.setStateInformation (data, length);
    // A state restored into a new processor always hands every value to the engine (the
    // first notice of each parameter is always sent), as when the renderer loads a state;
    // with the notices primed, values the state leaves as they were would send none.
    processor.updateParameters();

    // The restored settings stand against the control ports as they are now: only a port
    // the host changes from here on reaches the processor. (restore() never runs beside
    // run(), so the ports are read here in peace.) A port not connected yet counts as
    // holding the restored value.
    for (size_t i = 0; i < numParameters; ++i)
        takenPortValues[i] = parameterPorts[i] != nullptr ? *parameterPorts[i]
                                                          : parameters[i]->convertFrom0to1 (parameters[i]->getValue());
    return LV2_STATE_SUCCESS;
}
