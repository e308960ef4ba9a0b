// Feeds arbitrary bytes to the renderer's input path, as a WAV, AIFF or FLAC file
// would arrive. Whatever arrives, opening and reading it must neither crash nor
// hang, and a file accepted for rendering must never be longer than it really is.
#include "RenderInput.h"
#include "RenderOptions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{
// Reading more than this adds time per input, not coverage.
constexpr juce::int64 maxFramesRead = 1 << 16;
constexpr int blockSize = 512;

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();
    return manager;
}

void readAsTheRendererDoes (InputAudio& input)
{
    juce::AudioBuffer<float> block (2, blockSize);
    const auto end = std::min (input.length, maxFramesRead);
    for (juce::int64 position = 0; position < end; position += blockSize)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, end - position));
        input.reader->read (&block, 0, n, position, true, true);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const StreamOpener open = [data, size] { return std::make_unique<juce::MemoryInputStream> (data, size, false); };

    try
    {
        auto input = openInputAudio (formats(), open, "fuzz input");
        if (input.length <= 0 || input.length > input.claimedLength)
            __builtin_trap();
        // Every WAV or AIFF frame takes at least one byte of the file.
        const auto isFlac = input.reader->getFormatName().containsIgnoreCase ("FLAC");
        if (!isFlac && input.length > static_cast<juce::int64> (size))
            __builtin_trap();
        readAsTheRendererDoes (input);
    }
    catch (const RenderError&)
    {
        // Refused with a message: a sound answer.
    }
    return 0;
}
