/*
 * A sample-by-sample model of a stereo flanger that the tests compare the processor against.
 * Settings arrive through change or apply, which copy them and retarget linear ramps. prepare
 * sizes the pre-delay and the two per-channel ring buffers, resets every ramp to a fixed start
 * value, and then reapplies the stored settings so the ramps glide from those starts. Each process
 * call runs the block through a pre-delay, then a per-channel feedback delay swept by a sine-table
 * oscillator, then an arctangent shaper scaled by colour, and finally blends dry and wet and
 * applies the output gain. prepare must run before process, because the ring buffers are empty
 * until then.
 */
#pragma once

// A deliberately plain model of the whole effect, written for reading rather than
// speed: one sample at a time, no shared tables, no precomputed constants. The
// processor must produce the same audio for any settings, block sizes and rates.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace reference
{
// Plain parameter values in the units the code uses: delay and lfo in milliseconds, speed in Hz,
// width in degrees, feedback, color and mix in percent, and output in decibels. sync counts as on
// when nonzero, and speedSynced is an index into the beat table. change compares this struct byte
// by byte.
struct Settings
{
    float delay = 0.0f, lfo = 4.0f, sync = 0.0f, width = 0.0f, speed = 0.2f, speedSynced = 18.0f;
    float feedback = 50.0f, color = 100.0f, mix = 50.0f, output = 0.0f;
};

class Flanger
{
public:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // Fills one sine cycle over 1024 entries, so entry 256 holds sin(pi/2) = 1.
    Flanger()
    {
        for (int i = 0; i < 1024; ++i)
            sine[static_cast<size_t> (i)] = static_cast<float> (std::sin (i * (1.0 / 1024.0) * 2.0 * M_PI));
    }

    // What a change of any parameter does to the engine; nothing happens when no
    // value changed, as the parameters notify only real changes.
    void change (const Settings& s)
    {
        // An identical struct leaves every ramp target untouched, so repeated notifications cost
        // nothing.
        if (std::memcmp (&s, &settings, sizeof (Settings)) != 0)
            apply (s);
    }

    // Only depth, width, speed, feedback and colour are smoothed. process reads delay, mix and
    // output straight from the stored copy, so changes to them take effect at the next block
    // without gliding. speedSynced is truncated to an int index.
    void apply (const Settings& s)
    {
        settings = s;
        depth.setTargetValue (s.lfo);
        synced = s.sync != 0.0f;
        width.setTargetValue (s.width);
        speed.setTargetValue (s.speed);
        division = static_cast<int> (s.speedSynced);
        feedback.setTargetValue (s.feedback);
        colour.setTargetValue (s.color);
    }

    void prepare (double rate, int blockSize, int channels)
    {
        preDelay.prepare ({rate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (channels)});
        // The pre-delay can reach two seconds, which is 96000 samples at 48 kHz.
        preDelay.setMaximumDelayInSamples (static_cast<int> (2 * rate));
        preDelay.reset();
        sampleRate = rate;
        // Each ring buffer holds a block plus two seconds plus 64 samples. At 48 kHz with
        // 512-sample blocks that is 512 + 96000 + 64 = 96576 samples, well beyond the 0.2 s the
        // voice delay is clamped to.
        const auto length = static_cast<size_t> (static_cast<int> (blockSize + 2 * rate + 64));
        for (auto& line : lines)
            line.assign (length, 0.0f);
        // Both write positions restart at 0. voiceStep then moves them downward, wrapping to the
        // end.
        writeIndex = {0, 0};

        // These values are taken before the ramps are reset below, so the first increment and
        // offset follow whatever the speed and width ramps held before. Only channel 0 gets the
        // width offset; channel 1 stays at 0 degrees.
        const float lfoRate = currentRate();
        oscillators[0].offset = width.getNextValue();
        for (auto& o : oscillators)
        {
            o.sampleRate = static_cast<float> (rate);
            // The increment is in table steps per sample. For example, 0.2 Hz at 48 kHz gives 0.2
            // / 48000 * 1024 ≈ 0.00427, which is one full cycle every five seconds.
            o.increment = lfoRate / o.sampleRate * 1024.0f;
        }

        // The per-channel feedback, wet and dry levels glide over 50 ms, which is 2400 steps at 48
        // kHz. They start settled at the current feedback fraction, full wet and no dry.
        const int levelSteps = static_cast<int> (std::floor (rate * 0.05));
        const float fbStart = feedback.getNextValue() / 100.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            feedbackLevel[ch].reset (levelSteps);
            feedbackLevel[ch].setCurrentAndTargetValue (fbStart);
            wetLevel[ch].reset (levelSteps);
            wetLevel[ch].setCurrentAndTargetValue (1.0f);
            dryLevel[ch].reset (levelSteps);
            dryLevel[ch].setCurrentAndTargetValue (0.0f);
        }

        // The parameter ramps glide over only 0.2 ms: 9 steps at 48 kHz and 8 at 44.1 kHz.
        const int steps = static_cast<int> (std::floor (static_cast<float> (rate) * 0.0002f));
        // Each ramp snaps to a fixed start value regardless of the stored settings. The apply call
        // below then makes the settings the targets, so the ramps move from these starts.
        for (auto [ramp, start] : std::initializer_list<std::pair<Ramp*, float>>{
                 {&depth, 4.0f}, {&width, 0.0f}, {&speed, 0.2f}, {&feedback, 50.0f}, {&colour, 0.0f}})
        {
            ramp->reset (steps);
            ramp->setCurrentAndTargetValue (start);
        }
        // This calls apply directly rather than change, because change's byte comparison would
        // find nothing new and skip retargeting the freshly reset ramps.
        apply (settings);
    }

    void process (juce::AudioBuffer<float>& buffer, std::optional<double> hostBpm)
    {
        const int n = buffer.getNumSamples();
        const int channels = buffer.getNumChannels();
        // dry keeps the untouched input for the final blend. wet is transformed in place stage by
        // stage, and buffer is written only in the last loop.
        juce::AudioBuffer<float> dry, wet;
        dry.makeCopyOf (buffer);
        wet.makeCopyOf (buffer);

        // The delay is converted from milliseconds to samples; for example, 10 ms at 48 kHz is 480
        // samples. It is set once per block.
        preDelay.setDelay (static_cast<float> (static_cast<double> (settings.delay / 1000.0f) * sampleRate));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                // Each sample is pushed before the delayed one is popped. Every channel goes
                // through the pre-delay, including any beyond the first two.
                preDelay.pushSample (ch, wet.getSample (ch, i));
                wet.setSample (ch, i, preDelay.popSample (ch));
            }

        // A missing or non-positive host tempo falls back to 120 BPM. Only the synced rate uses
        // it.
        bpm = hostBpm && *hostBpm > 0.0 ? static_cast<float> (*hostBpm) : 120.0f;

        // These ramps advance one step per block, not per sample. With 9 steps at 48 kHz, a new
        // feedback, depth or width target is reached after nine blocks.
        const float fb = feedback.getNextValue() / 100.0f;
        const float depthMs = depth.getNextValue();
        const float lfoRate = currentRate();
        oscillators[0].offset = width.getNextValue();
        for (int ch = 0; ch < 2; ++ch)
        {
            // Retargeting wet to 1 and dry to 0 on every block keeps the voice output purely
            // delayed.
            feedbackLevel[ch].setTargetValue (fb);
            wetLevel[ch].setTargetValue (1.0f);
            dryLevel[ch].setTargetValue (0.0f);
            oscillators[static_cast<size_t> (ch)].increment =
                lfoRate / oscillators[static_cast<size_t> (ch)].sampleRate * 1024.0f;
        }

        // Channel 0 runs its whole block before channel 1. Each channel has its own ring buffer,
        // oscillator and level ramps, and depthMs is fixed for the block, so the channels do not
        // interact.
        for (int ch = 0; ch < std::min (channels, 2); ++ch)
            for (int i = 0; i < n; ++i)
                wet.setSample (ch, i, voiceStep (ch, wet.getSample (ch, i), depthMs));

        for (int ch = 0; ch < std::min (channels, 2); ++ch)
            for (int i = 0; i < n; ++i)
            {
                // colour is stepped once per sample of every channel, so a stereo block advances
                // it 2n steps, with channel 1 continuing where channel 0 left off.
                const float c = colour.getNextValue();
                // The shaper input is clipped to ±1. The shaped term is scaled by 10^-0.3 ≈ 0.501
                // times the colour fraction before being added to x, and the sum is clipped to ±2.
                const float x = juce::jlimit (-1.0f, 1.0f, wet.getSample (ch, i));
                const float s = std::atan (std::pow (10.0f, 0.3f) * (x * x * x)) +
                                std::atan (std::pow (10.0f, 0.15f) * x) / juce::MathConstants<float>::pi;
                wet.setSample (ch, i, juce::jlimit (-2.0f, 2.0f, x + std::pow (10.0f, -0.3f) * (c / 100.0f) * s));
            }

        const float m = settings.mix / 100.0f;
        // Mix 50 weighs dry and wet by 0.5 each. Output -6 dB gives 10^-0.3 ≈ 0.501, and anything
        // at or below -100 dB mutes completely.
        const float gain = settings.output > -100.0f ? std::pow (10.0f, settings.output * 0.05f) : 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, ((1.0f - m) * dry.getSample (ch, i) + m * wet.getSample (ch, i)) * gain);
    }

private:
    // phase is in table steps in [0, 1024), offset is in degrees, and increment is in table steps
    // per sample.
    struct Oscillator
    {
        float phase = 0.0f, offset = 0.0f, increment = 0.0f, sampleRate = 44100.0f;
    };

    // In free-running mode this returns the speed ramp's next value in Hz and advances the ramp
    // one step. In synced mode the division becomes a rate from the tempo without touching the
    // speed ramp: index 18 is 4 beats, so at 120 BPM a cycle lasts 0.5 * 4 = 2 s, which is 0.5 Hz.
    float currentRate()
    {
        if (!synced)
            return speed.getNextValue();
        const float beats[] = {1.0f / 24, 1.0f / 16, 3.0f / 32, 1.0f / 12, 1.0f / 8, 3.0f / 16, 1.0f / 6,
                               1.0f / 4,  3.0f / 8,  1.0f / 3,  1.0f / 2,  3.0f / 4, 2.0f / 3,  1.0f,
                               3.0f / 2,  4.0f / 3,  2.0f,      3.0f,      4.0f};
        return bpm > 0.0f ? 1.0f / ((60.0f / bpm) * beats[division]) : 0.2f;
    }

    float oscillatorStep (Oscillator& o)
    {
        // The offset is converted from degrees to table steps (90 degrees is 256) and wrapped
        // once. The stored phase is not changed.
        float p = o.phase + o.offset / 360.0f * 1024.0f;
        if (p >= 1024.0f)
            p -= 1024.0f;
        const int i0 = static_cast<int> (p);
        // The last entry interpolates toward entry 0, closing the cycle.
        const int i1 = i0 >= 1023 ? 0 : i0 + 1;
        const float f = p - static_cast<float> (i0);
        float v = (1.0f - f) * sine[static_cast<size_t> (i0)] + f * sine[static_cast<size_t> (i1)];
        // This maps the sine from [-1, 1] to [0, 1] so it can scale the depth. A result outside
        // that range becomes 0.
        v = v * 0.5f + 0.5f;
        if (v < 0.0f || v > 1.0f)
            v = 0.0f;
        // The phase moves after the read, so the first call returns the value at the starting
        // phase.
        o.phase += o.increment;
        if (o.phase >= 1024.0f)
            o.phase -= 1024.0f;
        return v;
    }

    // Passes one sample through a channel's feedback delay. The line is written at w and w then
    // moves down, so a sample written j calls ago sits at w + j modulo the size. Reading at w + k
    // + 1 and w + k + 2 therefore blends the samples k + 1 and k + 2 calls old by the fractional
    // part.
    float voiceStep (int ch, float x, float depthMs)
    {
        auto& line = lines[static_cast<size_t> (ch)];
        const auto size = static_cast<std::uint64_t> (line.size());
        auto& w = writeIndex[static_cast<size_t> (ch)];

        const float fb = feedbackLevel[ch].getNextValue();
        const float wetGain = wetLevel[ch].getNextValue();
        const float dryGain = dryLevel[ch].getNextValue();
        // The delay sweeps between 0 and depth. For example, depth 4 with the oscillator at 0.5
        // gives 2 ms, which is 96 samples at 48 kHz.
        const float delayMs = depthMs * oscillatorStep (oscillators[static_cast<size_t> (ch)]);
        // The delay is held between 0.1 ms and 200 ms.
        float seconds = delayMs > 200.0f ? 0.2f : delayMs / 1000.0f;
        if (delayMs < 0.1f)
            seconds = 0.0001f;
        const float delaySamples = static_cast<float> (static_cast<double> (seconds) * sampleRate);
        const auto k = static_cast<std::int64_t> (delaySamples);

        float d;
        // A delay that does not fit in the line reads the oldest sample instead, the one at w - 1.
        if (k < static_cast<std::int64_t> (size) - 1)
        {
            const auto uk = static_cast<std::uint64_t> (k);
            const float f = delaySamples - static_cast<float> (k);
            // A fraction of 0.001 or less reads the whole sample rather than blending in a
            // negligible neighbour.
            if (f > 0.001f)
                d = (1.0f - f) * line[(w + uk + 1) % size] + f * line[(w + uk + 2) % size];
            else
                d = line[(w + uk + 1) % size];
        }
        else
        {
            d = line[(w + size - 1) % size];
        }

        // Feedback is capped at 0.95, so the loop gain stays below one even at 100 percent. The
        // stored sample is clipped to ±2.
        const float g = juce::jlimit (0.0f, 0.95f, fb);
        line[w] = juce::jlimit (-2.0f, 2.0f, x + g * d);
        // w moves down by one, and 0 wraps to size - 1.
        w = (w != 0 ? w : size) - 1;
        // With wet at 1 and dry at 0 the result is d alone. The input reaches the output only
        // through the dry blend in process.
        return wetGain * d + dryGain * x;
    }

    std::array<float, 1024> sine{};
    // These are the last applied settings: the baseline for change's comparison and the source of
    // delay, mix and output in process.
    Settings settings;
    Ramp depth, width, speed, feedback, colour;
    Ramp feedbackLevel[2], wetLevel[2], dryLevel[2];
    bool synced = false;
    // Index into currentRate's beat table; the default 18 selects 4 beats.
    int division = 18;
    float bpm = 120.0f;
    double sampleRate = 44100.0;
    std::array<Oscillator, 2> oscillators;
    // One ring buffer per voice channel, sized in prepare and empty before it.
    std::array<std::vector<float>, 2> lines;
    // Write positions into the ring buffers, moving downward.
    std::array<std::uint64_t, 2> writeIndex{};
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> preDelay;
};
} // namespace reference
