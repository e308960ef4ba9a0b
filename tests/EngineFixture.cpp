#include "EngineFixture.h"
#include "Kernels.h"

#include "PreDelay.h"
#include "QuillmothAnalogFlanger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace engine_fixture
{
namespace
{
// xorshift32: the same sequence on every platform, unlike the standard distributions.
class Sequence
{
public:
    explicit Sequence (std::uint32_t seed)
        : state (seed)
    {
    }

    std::uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Uniform in [lo, hi) on a grid of 2^-24 of the span; each operation rounds exactly.
    float between (float lo, float hi) noexcept
    {
        const auto unit = static_cast<float> (next() >> 8) * 0x1p-24f;
        return lo + (hi - lo) * unit;
    }

    bool chance (std::uint32_t percent) noexcept { return next() % 100 < percent; }

private:
    std::uint32_t state;
};

// A saw and a slower triangle under noise, the channels at different pitches, with
// special values at fixed places and a stretch of silence in which the feedback decays
// through the subnormal range.
float inputSample (int channel, int index, Sequence& noise)
{
    const float grain = static_cast<float> (static_cast<std::int32_t> (noise.next())) * 0x1p-33f;
    if (index % 24000 >= 20000)
        return 0.0f;
    if (channel == 0 && index % 7919 == 101)
        return std::numeric_limits<float>::quiet_NaN();
    if (channel == 1 && index % 10007 == 2001)
        return std::numeric_limits<float>::infinity();
    if (channel == 0 && index % 15013 == 333)
        return -std::numeric_limits<float>::infinity();
    if (index % 9001 == 4500)
        return channel == 0 ? 1.0e30f : -1.0e-40f;
    if (index % 6007 < 3)
        return channel == 0 ? 1.0e-39f : -0.0f;

    const int sawPeriod = channel == 0 ? 109 : 151;
    const float saw = static_cast<float> (index % sawPeriod) / static_cast<float> (sawPeriod) * 2.0f - 1.0f;
    const int trianglePoint = index % 4800;
    const float triangle = static_cast<float> (std::abs (trianglePoint - 2400)) / 1200.0f - 1.0f;
    return 0.4f * saw + 0.3f * triangle + grain;
}

// Settings as the processor's parameters give them, in their plain units.
struct Settings
{
    float preDelayMs = 0.0f;
    float depthMs = 4.0f;
    float widthDegrees = 0.0f;
    float speedHz = 0.2f;
    float feedbackPercent = 50.0f;
    float wet = 1.0f;
    float dry = 0.0f;
    int waveform = LFO::sine;
    float colourPercent = 100.0f;
    float mixPercent = 50.0f;
    float outputGain = 1.0f;
};

// New settings: mostly within the parameters' ranges, now and then past them (the
// delay cap, feedback above its limit), as automation may send.
Settings nextSettings (Sequence& moves)
{
    Settings s;
    s.preDelayMs = moves.chance (30) ? 0.0f : moves.between (0.0f, 200.0f);
    s.depthMs = moves.chance (15) ? moves.between (150.0f, 400.0f) : moves.between (0.2f, 50.0f);
    s.widthDegrees = moves.between (0.0f, 180.0f);
    s.speedHz = moves.chance (10) ? 0.0f : moves.between (0.0f, 20.0f);
    s.feedbackPercent = moves.between (0.0f, 120.0f);
    s.wet = moves.between (0.0f, 1.0f);
    s.dry = moves.between (0.0f, 1.0f);
    s.waveform = static_cast<int> (moves.next() % LFO::numWaveforms);
    s.colourPercent = moves.chance (20) ? 0.0f : moves.between (0.0f, 100.0f);
    s.mixPercent = moves.chance (5) ? std::numeric_limits<float>::quiet_NaN() : moves.between (0.0f, 100.0f);
    s.outputGain = moves.between (0.06f, 16.0f);
    return s;
}

struct Engine
{
    PreDelay preDelay;
    Quillmoth<float> voice;
    double sampleRate = 48000.0;
    Settings settings;
    float previousColour = 100.0f;
    std::array<std::vector<float>, 2> dry;
    std::vector<float> colours, mixes;
};

void prepare (Engine& e, double sampleRate, int maxBlock)
{
    e.sampleRate = sampleRate;
    e.preDelay.prepare ({sampleRate, static_cast<juce::uint32> (maxBlock), 2});
    e.preDelay.setMaximumDelayInSamples (static_cast<int> (2.0 * sampleRate));
    for (auto& channel : e.dry)
        channel.resize (static_cast<size_t> (maxBlock));
    e.colours.resize (static_cast<size_t> (maxBlock));
    e.mixes.resize (static_cast<size_t> (maxBlock));

    auto& v = e.voice;
    v.sampleRateFloat = static_cast<float> (sampleRate);
    v.sampleRate = sampleRate;
    v.bufferLength = static_cast<int> (maxBlock + 2.0 * sampleRate + 64);
    v.clearDelayLines();
    for (auto& lfo : v.lfos)
        lfo.sampleRate = static_cast<float> (sampleRate);

    const auto levelRamp = static_cast<int> (std::floor (sampleRate * 0.05));
    for (size_t ch = 0; ch < 2; ++ch)
        for (auto* level : {&v.feedbackLevel[ch], &v.wetLevel[ch], &v.dryLevel[ch]})
            level->reset (levelRamp);
    const auto parameterRamp = static_cast<int> (std::floor (v.sampleRateFloat * 0.0002f));
    for (auto* smoother : {&v.lfoDepthSmoothed, &v.widthSmoothed, &v.speedSmoothed, &v.feedbackSmoothed})
        smoother->reset (parameterRamp);
}

void applySettings (Engine& e, const Settings& s)
{
    auto& v = e.voice;
    e.previousColour = e.settings.colourPercent;
    e.settings = s;
    e.preDelay.setDelay (static_cast<float> (static_cast<double> (s.preDelayMs / 1000.0f) * e.sampleRate));
    v.lfoDepthSmoothed.setTargetValue (s.depthMs);
    v.widthSmoothed.setTargetValue (s.widthDegrees);
    v.speedSmoothed.setTargetValue (s.speedHz);
    v.feedbackSmoothed.setTargetValue (s.feedbackPercent);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        v.wetLevel[ch].setTargetValue (s.wet);
        v.dryLevel[ch].setTargetValue (s.dry);
        v.lfos[ch].waveform = s.waveform;
    }
}

// The colour stage (a ramp from the last setting in the block after a change, settled
// otherwise) and the mix with the dry input at the output level.
void colourAndMix (Engine& e, float* const (&channels)[2], int n)
{
    const auto& s = e.settings;
    const bool ramp = e.previousColour != s.colourPercent;
    for (int i = 0; i < n; ++i)
    {
        const auto t = static_cast<float> (i + 1) / static_cast<float> (n);
        e.colours[static_cast<size_t> (i)] = e.previousColour + (s.colourPercent - e.previousColour) * t;
        e.mixes[static_cast<size_t> (i)] = s.mixPercent;
    }
    for (size_t ch = 0; ch < 2; ++ch)
    {
        if (ramp)
            kernels::colourRamp (channels[ch], e.colours.data(), n);
        else
            kernels::colour (channels[ch], n, s.colourPercent);
        // The wet block becomes the output: the dry copy is mixed into it.
        kernels::mixAndLevel (e.dry[ch].data(), channels[ch], e.mixes.data(), n, s.outputGain);
        std::copy (e.dry[ch].begin(), e.dry[ch].begin() + n, channels[ch]);
    }
    e.previousColour = s.colourPercent;
}

// One block in place: the pre-delay, both channels through the voice in one pass, then
// the colour stage and the mix.
void processBlock (Engine& e, float* left, float* right, int n)
{
    std::copy (left, left + n, e.dry[0].begin());
    std::copy (right, right + n, e.dry[1].begin());
    e.preDelay.process (0, left, n);
    e.preDelay.process (1, right, n);

    auto& v = e.voice;
    v.numSamples = n;
    v.depthMs = v.lfoDepthSmoothed.getNextValue();
    const auto feedback = v.feedbackSmoothed.getNextValue() / 100.0f;
    const auto rate = v.speedSmoothed.getNextValue();
    v.lfos[0].phaseOffsetDegrees = v.widthSmoothed.getNextValue();
    for (size_t ch = 0; ch < 2; ++ch)
    {
        v.feedbackLevel[ch].setTargetValue (feedback);
        auto& lfo = v.lfos[ch];
        lfo.phaseIncrement = rate / lfo.sampleRate * static_cast<float> (LFO::tableSize);
    }
    v.modDelayStereo (left, right);
    float* const channels[2] = {left, right};
    colourAndMix (e, channels, n);
}

// One stretch at one sample rate: 48 kHz takes the line pass's four-sample groups,
// 11.025 kHz its one-sample steps. Blocks run from 1 to 1024 samples.
void renderStretch (std::vector<float>& out, double sampleRate, int frames, std::uint32_t seed)
{
    constexpr int maxBlock = 1024;
    constexpr std::array<int, 8> blockSizes{512, 1, 37, 256, 1024, 3, 129, 700};

    Engine e;
    prepare (e, sampleRate, maxBlock);
    Sequence moves (seed), noise (seed ^ 0x9e3779b9u);
    std::array<std::vector<float>, 2> block{std::vector<float> (maxBlock), std::vector<float> (maxBlock)};

    for (int start = 0, index = 0; start < frames; ++index)
    {
        const int n = std::min (blockSizes[static_cast<size_t> (index) % blockSizes.size()], frames - start);
        if (index % 5 == 0)
            applySettings (e, nextSettings (moves));
        for (int i = 0; i < n; ++i)
            for (size_t ch = 0; ch < 2; ++ch)
                block[ch][static_cast<size_t> (i)] = inputSample (static_cast<int> (ch), start + i, noise);

        processBlock (e, block[0].data(), block[1].data(), n);
        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
        {
            out.push_back (block[0][i]);
            out.push_back (block[1][i]);
        }
        start += n;
    }
}
} // namespace

std::vector<float> render()
{
    const juce::ScopedNoDenormals noDenormals;
    std::vector<float> out;
    renderStretch (out, 48000.0, 48000 * 5 / 2, 20261213u);
    renderStretch (out, 11025.0, 11025, 4242u);
    return out;
}

std::size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (std::isnan (a[i]) && std::isnan (b[i]))
            continue;
        std::uint32_t x = 0, y = 0;
        std::memcpy (&x, &a[i], sizeof x);
        std::memcpy (&y, &b[i], sizeof y);
        if (x != y)
            return i;
    }
    return a.size();
}
} // namespace engine_fixture
