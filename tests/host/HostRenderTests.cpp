// The built plug-in in a host, fed a hostile signal (NaN, infinities, subnormals, full
// scale) while the host moves its settings, at blocks of 1, 7 and 512 samples. The
// plug-in must come out of it sounding; with QUILLMOTH_HOST_RENDER_DIR set, each render
// is also written there (raw 32-bit floats, left channel then right), so that builds for
// other processors can be compared with it bit for bit (tests/cross).
#include "HostedPlugin.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace quillmoth_host;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int length = 48000;
constexpr int changeInterval = 1500; // samples between two moves of a setting
constexpr int cleanTail = 8000;      // plain noise at the end: the effect must have recovered

struct HostRenderCase
{
    Format format;
    int blockSize;
};

std::string caseName (const ::testing::TestParamInfo<HostRenderCase>& info)
{
    return std::string (formatName (info.param.format)) + "_block" + std::to_string (info.param.blockSize);
}

[[maybe_unused]] void PrintTo (const HostRenderCase& c, std::ostream* out)
{
    *out << formatName (c.format) << " in blocks of " << c.blockSize;
}

// Noise and a saw made from integers only, so that every build computes the same
// samples, with the hostile stretches at fixed places.
juce::AudioBuffer<float> hostileSignal()
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    juce::AudioBuffer<float> signal (2, length);
    juce::Random random (1919);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const auto saw = (float) ((i * (3 + ch)) % 200 - 100) / 400.0f;
            signal.setSample (ch, i, saw + 0.25f * (2.0f * random.nextFloat() - 1.0f));
        }

    const auto fill = [&signal] (int channel, int from, int to, auto value)
    {
        for (int ch = 0; ch < 2; ++ch)
            if (channel < 0 || channel == ch)
                for (int i = from; i < to; ++i)
                    signal.setSample (ch, i, value (i));
    };
    fill (0, 6000, 6004, [] (int) { return nan; });
    fill (1, 9000, 9001, [] (int) { return inf; });
    fill (-1, 12000, 12001, [] (int) { return -inf; });
    fill (-1, 15000, 15100, [] (int i) { return (i % 3 == 0 ? 1e-40f : i % 3 == 1 ? -3e-39f : FLT_TRUE_MIN); });
    fill (-1, 20000, 24000, [] (int i) { return (i / 37) % 2 == 0 ? 1.0f : -1.0f; });
    fill (-1, 30000, 30050, [] (int) { return nan; });
    fill (-1, 36000, 36100, [] (int i) { return i % 2 == 0 ? inf : -inf; });
    fill (-1, 38000, length - cleanTail, [] (int i) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1e-39f; });
    return signal;
}

// The k-th move: one parameter after the other, to a value spread over its range.
void moveSetting (juce::AudioPluginInstance& instance, int k)
{
    const auto parameters = pluginParameters (instance);
    auto* parameter = parameters[(size_t) k % parameters.size()];
    parameter->setValue ((float) ((k * 7919) % 101) / 100.0f);
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& in, int blockSize)
{
    juce::AudioBuffer<float> out (2, in.getNumSamples());
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int moves = 0;
    for (int start = 0; start < in.getNumSamples(); start += blockSize)
    {
        while (moves * changeInterval <= start)
            moveSetting (instance, moves++);
        const auto n = std::min (blockSize, in.getNumSamples() - start);
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, in, ch, start, n);
        instance.processBlock (block, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }
    return out;
}

bool writeFloats (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (!stream.openedOk())
        return false;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (!stream.write (buffer.getReadPointer (ch), sizeof (float) * (size_t) buffer.getNumSamples()))
            return false;
    return true;
}

class HostRender : public ::testing::TestWithParam<HostRenderCase>
{
};
} // namespace

TEST_P (HostRender, RecoversFromAHostileSignalWhileSettingsMove)
{
    const auto [format, blockSize] = GetParam();
    auto instance = loadPlugin (format, sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);
    ASSERT_EQ (pluginParameters (*instance).size(), expectedParameters().size());

    const auto out = render (*instance, hostileSignal(), blockSize);

    // After the hostile stretches, plain noise: the effect sounds again, within bounds.
    juce::AudioBuffer<float> tail (2, cleanTail);
    for (int ch = 0; ch < 2; ++ch)
        tail.copyFrom (ch, 0, out, ch, length - cleanTail, cleanTail);
    EXPECT_EQ (firstBadSample (tail, 2, outputBound()), "");
    EXPECT_GT (tail.getMagnitude (0, cleanTail), 0.01f) << "silent after the hostile signal";

    if (const auto* dir = std::getenv ("QUILLMOTH_HOST_RENDER_DIR"))
    {
        const auto file = juce::File (dir).getChildFile (caseName ({GetParam(), 0}) + ".f32");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (writeFloats (file, out)) << file.getFullPathName();
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, HostRender,
                          ::testing::Values (HostRenderCase{Format::vst3, 1}, HostRenderCase{Format::vst3, 7},
                                             HostRenderCase{Format::vst3, 512}, HostRenderCase{Format::lv2, 1},
                                             HostRenderCase{Format::lv2, 7}, HostRenderCase{Format::lv2, 512}),
                          caseName);
