#include "RenderInput.h"

#include "RenderOptions.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>

namespace
{
// What the sample readers can turn into audio: WAV and AIFF store whole bytes per
// sample; FLAC defines 4 to 32 bits.
constexpr std::array<unsigned int, 4> pcmSampleSizes{8, 16, 24, 32};
constexpr unsigned int minFlacSampleSize = 4;
constexpr unsigned int maxFlacSampleSize = 32;
// Both RIFF and AIFF files open with a 12-byte header ("RIFF"/"FORM", size, type),
// so audio read from before its end means the reader found no data chunk.
constexpr juce::int64 containerHeaderBytes = 12;

std::string quoted (const std::string& path) { return "'" + path + "'"; }

[[noreturn]] void refuse (const std::string& given, const std::string& why)
{
    throw RenderError ("cannot render input " + quoted (given) + ": " + why);
}

bool isFlac (const juce::AudioFormatReader& reader) { return reader.getFormatName().containsIgnoreCase ("FLAC"); }

// Passes a stream through and notes when a read comes back short. The WAV and AIFF
// readers read frame n at a fixed place after the header and fill with silence what
// lies past the end, so a short read marks a frame the file does not hold.
class ShortReadWatch final : public juce::InputStream
{
public:
    explicit ShortReadWatch (std::unique_ptr<juce::InputStream> stream)
        : source (std::move (stream))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return beforeStart || source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }

    bool setPosition (juce::int64 newPosition) override
    {
        lastPositionSet = newPosition;
        // A damaged header can point before the start of the file; nothing is there.
        beforeStart = newPosition < 0;
        return !beforeStart && source->setPosition (newPosition);
    }

    int read (void* destination, int bytes) override
    {
        const auto got = beforeStart ? 0 : source->read (destination, bytes);
        if (got < bytes)
            sawShortRead = true;
        return got;
    }

    bool sawShortRead = false;
    juce::int64 lastPositionSet = 0;

private:
    std::unique_ptr<juce::InputStream> source;
    bool beforeStart = false;
};

bool holdsFrame (juce::AudioFormatReader& reader, ShortReadWatch& watch, juce::int64 frame)
{
    juce::AudioBuffer<float> sample (static_cast<int> (reader.numChannels), 1);
    watch.sawShortRead = false;
    return reader.read (&sample, 0, 1, frame, true, true) && !watch.sawShortRead;
}

// The number of frames a WAV or AIFF file holds: the first frame it does not hold,
// found by halving the range up to the last frame its header claims. Every frame
// takes at least one byte, so no file holds more frames than bytes.
juce::int64 framesHeld (juce::AudioFormatReader& reader, ShortReadWatch& watch)
{
    const auto fileBytes = watch.getTotalLength();
    const auto limit = fileBytes >= 0 ? std::min (reader.lengthInSamples, fileBytes) : reader.lengthInSamples;
    if (limit <= 0 || holdsFrame (reader, watch, limit - 1))
        return std::max<juce::int64> (limit, 0);

    juce::int64 low = 0;
    auto high = limit - 1; // not held
    while (low < high)
    {
        const auto middle = low + (high - low) / 2;
        if (holdsFrame (reader, watch, middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Decodes a FLAC stream once to count the frames it really holds, as the reader
// will decode them later, and to check that every frame matches the stream header.
class FlacCount
{
public:
    explicit FlacCount (juce::InputStream& stream)
        : input (stream)
    {
        auto* decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            throw RenderError ("out of memory");
        if (FLAC__stream_decoder_init_stream (decoder, readBytes, nullptr, nullptr, nullptr, nullptr, countFrame,
                                              readHeader, ignoreError, this) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            FLAC__stream_decoder_process_until_end_of_stream (decoder);
        FLAC__stream_decoder_delete (decoder);
    }

    juce::int64 frames = 0;
    bool framesMatchHeader = true;

private:
    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                    void* self)
    {
        auto& input = static_cast<FlacCount*> (self)->input;
        const auto wanted = static_cast<int> (std::min<size_t> (*bytes, INT_MAX));
        *bytes = static_cast<size_t> (std::max (input.read (buffer, wanted), 0));
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static void readHeader (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        {
            auto& count = *static_cast<FlacCount*> (self);
            count.channels = metadata->data.stream_info.channels;
            count.bitsPerSample = metadata->data.stream_info.bits_per_sample;
        }
    }

    static FLAC__StreamDecoderWriteStatus countFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                      const FLAC__int32* const[], void* self)
    {
        auto& count = *static_cast<FlacCount*> (self);
        // The reader sizes its buffers from the stream header and trusts every frame to fit.
        if (frame->header.channels != count.channels || frame->header.bits_per_sample != count.bitsPerSample)
        {
            count.framesMatchHeader = false;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        count.frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // Damaged frames are skipped, as the reader skips them.
    static void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    juce::InputStream& input;
    unsigned int channels = 0;
    unsigned int bitsPerSample = 0;
};

void checkSampleSize (const juce::AudioFormatReader& reader, const std::string& given)
{
    const auto bits = reader.bitsPerSample;
    const auto supported = isFlac (reader)
                               ? bits >= minFlacSampleSize && bits <= maxFlacSampleSize
                               : std::find (pcmSampleSizes.begin(), pcmSampleSizes.end(), bits) != pcmSampleSizes.end();
    if (!supported)
        refuse (given, std::to_string (bits) + "-bit samples (the header is damaged or the sample size unsupported)");
}

std::string hertz (double rate)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.10g Hz", rate);
    return text;
}

void checkLayout (const juce::AudioFormatReader& reader, const std::string& given)
{
    if (reader.numChannels != 1 && reader.numChannels != 2)
        refuse (given, std::to_string (reader.numChannels) + " channels (mono or stereo only)");
    if (!(reader.sampleRate >= minInputSampleRate && reader.sampleRate <= maxInputSampleRate))
        refuse (given, "a sample rate of " + hertz (reader.sampleRate) + " (" + hertz (minInputSampleRate) + " to " +
                           hertz (maxInputSampleRate) + " only)");
    checkSampleSize (reader, given);
    if (reader.lengthInSamples < 0)
        refuse (given, "its header gives a negative length");
}

std::string seconds (juce::int64 frames, double sampleRate)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f s", static_cast<double> (frames) / sampleRate);
    return text;
}
} // namespace

InputAudio openInputAudio (juce::AudioFormatManager& formats, const StreamOpener& openStream, const std::string& given)
{
    auto stream = openStream();
    if (stream == nullptr)
        refuse (given, "it cannot be opened");
    auto watched = std::make_unique<ShortReadWatch> (std::move (stream));
    auto& watch = *watched;

    InputAudio input;
    input.reader.reset (formats.createReaderFor (std::move (watched)));
    if (input.reader == nullptr)
        refuse (given, "not a WAV, AIFF or FLAC file, or its header is damaged");

    auto& reader = *input.reader;
    checkLayout (reader, given);
    input.claimedLength = reader.lengthInSamples;

    if (isFlac (reader))
    {
        const auto again = openStream();
        if (again == nullptr)
            refuse (given, "it cannot be opened");
        const FlacCount count (*again);
        if (!count.framesMatchHeader)
            refuse (given, "its FLAC frames do not match its stream header");
        input.length = std::min (input.claimedLength, count.frames);
    }
    else
    {
        holdsFrame (reader, watch, 0);
        if (input.claimedLength > 0 && watch.lastPositionSet < containerHeaderBytes)
            refuse (given, "it has no audio data chunk");
        input.length = framesHeld (reader, watch);
    }

    // Nothing to render: a header without audio behind it is damaged or cut off.
    if (input.length == 0)
        refuse (given, "the file holds no audio" +
                           (input.claimedLength > 0
                                ? " (its header claims " + seconds (input.claimedLength, reader.sampleRate) + ")"
                                : std::string()));
    return input;
}

std::string shortInputWarning (const InputAudio& input, const std::string& given)
{
    const auto rate = input.reader->sampleRate;
    return "warning: input " + quoted (given) + " is shorter than its header claims (" +
           seconds (input.claimedLength, rate) + "); rendering the " + seconds (input.length, rate) + " it holds";
}
