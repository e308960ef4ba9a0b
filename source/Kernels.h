#pragma once

// The vector kernels of the audio path, one source file per stage, each written once with
// Highway's portable vector operations and compiled for every target of KernelTargets.h:
//
//   TapKernels.cpp      the oscillator and the read taps of the delay voice
//   LinePass.cpp        the delay line's reads, feedback writes and output
//   ColourKernel.cpp    the colour stage's saturation and its hard clip
//   MixKernel.cpp       the wet/dry mix and the output level
//   PreDelayKernel.cpp  the pre-delay's interpolation
//
// (KernelLoop-inl.h is the loop over a block they share; KernelTargets.h says which target
// runs.)
// Every target performs the same IEEE operations in the same order on each sample (no
// fused multiply-adds, no approximate reciprocals, no sums across lanes), so the output is
// the same bit for bit on every target; only the number of samples per instruction differs.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace kernels
{
//==============================================================================
// Oscillator and read taps

// Where one channel's read taps go: the line length, the write position of the chunk's
// first sample (it moves down by one each sample), and, per sample, the places of the
// newer and the older line sample and the fraction of the older one (0 when only the
// newer one is read).
struct TapLine
{
    std::int32_t size;
    std::int32_t firstWrite;
    std::uint32_t* newer;
    std::uint32_t* older;
    float* fraction;
};

// The delay settings the taps follow.
struct TapDelay
{
    float depthMs;
    double sampleRate;
    bool rateIsFloat; // the rate is exact as a float, so float arithmetic gives the double product's rounding
};

// Two oscillators that share their phase and increment, each read at its own offset.
struct OscillatorPair
{
    float phase;
    float increment;
    float shift[2]; // offsets in table points
    const float* table[2];
    bool unipolar[2];
};

// The taps of n samples of both channels, from the oscillators' values. Writes each
// sample's phase into phases and returns the phase after the last step. tableReadsExact is
// false when a read position left the table (an absurd offset or rate): then the taps must
// be redone from LFO::valueAt, with delayTaps.
float oscillatorTaps (const OscillatorPair& oscillators, const TapDelay& delay, const TapLine (&lines)[2], int n,
                      float* phases, bool& tableReadsExact) noexcept;

// The taps of n samples of one channel for the given oscillator values.
void delayTaps (const float* lfoValues, int n, const TapDelay& delay, const TapLine& line) noexcept;

//==============================================================================
// Delay-line pass

using GainRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// One channel's line and its taps for the pass, and its settled levels.
struct LineChannel
{
    float* buffer;
    std::uint64_t size;
    std::uint64_t write; // updated by the pass
    const std::uint32_t* newer;
    const std::uint32_t* older;
    const float* fraction;
    float* io;          // input, replaced by the output
    float feedbackGain; // already limited
    float wetGain;
    float dryGain;
};

// Runs n samples of both channels through their lines: per sample the delayed value is
// read, the input plus the fed-back delayed value is written (limited to the line's range,
// NaN dropped), and the output is wet · delayed + dry · input. Several samples of a
// channel go at once where every tap lies at least that many places past the write
// position; reach is the fewest places any tap lies. With a ramp, both channels take
// their feedback gain from it, one step per sample, limited to [0, Quillmoth<float>::maxFeedbackGain].
void linePass (LineChannel (&channels)[2], int n, int reach, GainRamp* sharedRamp) noexcept;

//==============================================================================
// Colour stage

// The saturation of n samples at a settled colour (percent); at 0 % only the input
// limit of ±1 is left.
void colour (float* samples, int n, float percent) noexcept;
// The same with a colour per sample, while it moves.
void colourRamp (float* samples, const float* percents, int n) noexcept;
// How much the stage lifts a quiet signal at a colour (percent): its slope at zero.
double colourSmallSignalGain (double percent) noexcept;

//==============================================================================
// Mix and output level

// out = ((1 - m) · out + m · wet) · gain, with m = percent / 100 per sample (a NaN
// percentage, which a host can set, reads as 0).
void mixAndLevel (float* out, const float* wet, const float* percent, int n, float gain) noexcept;

//==============================================================================
// Pre-delay

// out[j] = newer + fraction · (older - newer), with older = line[j] and newer = line[j + 1].
void interpolate (const float* line, float* out, int n, float fraction) noexcept;
} // namespace kernels
