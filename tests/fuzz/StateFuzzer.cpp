// Feeds arbitrary bytes to the state restore. Whatever arrives, the processor must
// neither crash nor hang, and a rejected block must leave the parameters alone.
#include "PluginProcessor.h"

#include <cstddef>
#include <cstdint>

namespace
{
juce::MemoryBlock saveState (OSKELDAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static OSKELDAudioProcessor processor;
    static const juce::MemoryBlock initial = saveState (processor);

    const auto updatesBefore = processor.getParameterUpdateCount();
    processor.setStateInformation (data, static_cast<int> (std::min<std::size_t> (size, 1 << 24)));
    const auto after = saveState (processor);

    // A block that changed no parameter and was refused must save exactly as before.
    if (processor.getParameterUpdateCount() == updatesBefore && after != initial)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, static_cast<int> (size));
        if (xml == nullptr)
            __builtin_trap();
    }

    processor.setStateInformation (initial.getData(), static_cast<int> (initial.getSize()));
    return 0;
}
