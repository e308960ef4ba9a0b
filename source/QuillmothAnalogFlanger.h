#pragma once

#include "LFO.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// The flanger voice: per channel a circular delay line swept by an LFO, with
// feedback. The processor writes the engine settings and run settings directly
// and calls modDelay() once per channel and block.
template <typename SampleType>
class Quillmoth
{
public:
    using Smoothed = juce::SmoothedValue<SampleType, juce::ValueSmoothingTypes::Linear>;

    struct DelayChannel
    {
        std::vector<SampleType> buffer;
        std::uint64_t writeIndex = 0;
    };

    static constexpr int numDivisions = 19;

    // Resizes both delay lines to bufferLength zeros and rewinds their write positions.
    void clearDelayLines();

    // Runs numSamples samples of one channel through its modulated delay line.
    // input and output may be the same array.
    void modDelay (const SampleType* input, SampleType* output, const int& channel);

    // Both channels in place in one pass, with the same result as modDelay on channel 0
    // and then channel 1. Needs both oscillators at the same phase and rate, which is
    // how the processor runs them (see canRunStereo). Works through the block in chunks:
    // the oscillator values and read taps, which do not depend on the audio, are worked
    // out for a whole chunk first, a vector of samples at a time; then the line pass
    // reads and writes the lines, several samples of a channel at once where none of them
    // reads a place an earlier one of them writes (the kernels are in Kernels.h).
    void modDelayStereo (SampleType* left, SampleType* right);
    bool canRunStereo() const noexcept;

    // Length of each tempo division in quarter-note beats, indexed by "speedSynced".
    const std::array<SampleType, numDivisions> divisionBeats{
        SampleType (1.0 / 24.0), SampleType (1.0 / 16.0), SampleType (3.0 / 32.0), // 1/64 T, 1/64, 1/64 D
        SampleType (1.0 / 12.0), SampleType (1.0 / 8.0),  SampleType (3.0 / 16.0), // 1/32
        SampleType (1.0 / 6.0),  SampleType (1.0 / 4.0),  SampleType (3.0 / 8.0),  // 1/16
        SampleType (1.0 / 3.0),  SampleType (1.0 / 2.0),  SampleType (3.0 / 4.0),  // 1/8
        SampleType (2.0 / 3.0),  SampleType (1.0),        SampleType (3.0 / 2.0),  // 1/4
        SampleType (4.0 / 3.0),  SampleType (2.0),        SampleType (3.0),        // 1/2
        SampleType (4.0)                                                           // 1 BAR
    };

    SampleType sampleRateFloat = SampleType (44100);
    SampleType bpm = SampleType (120);
    Smoothed lfoDepthSmoothed;
    bool syncEnabled = false;
    Smoothed widthSmoothed;
    Smoothed speedSmoothed;
    int divisionIndex = numDivisions - 1;
    Smoothed feedbackSmoothed;
    Smoothed colorSmoothed;

    std::array<DelayChannel, 2> delayChannels;
    std::array<LFO, 2> lfos;
    std::array<Smoothed, 2> dryLevel;
    std::array<Smoothed, 2> wetLevel;
    std::array<Smoothed, 2> feedbackLevel;
    double sampleRate = 44100.0;
    int numSamples = 512;
    int bufferLength = 0;
    SampleType depthMs = SampleType (0);

private:
    static constexpr int chunkSize = 256;

    // Where one channel reads the line in each sample of a chunk: the places of the
    // newer and the older sample, and the fraction of the older one that is mixed in
    // (0 when only the newer one is read).
    struct Taps
    {
        std::array<std::uint32_t, chunkSize> newer, older;
        std::array<SampleType, chunkSize> fraction;
    };

    struct Cursor
    {
        SampleType* buffer;
        std::uint64_t size;
        std::uint64_t write;
    };
    SampleType step (Cursor& line, SampleType x, SampleType lfoValue, SampleType fb, SampleType wetGain,
                     SampleType dryGain) const noexcept;
    void runPlain (size_t channel, const SampleType* input, SampleType* output, int n);
    bool levelsRamping (size_t channel) const noexcept;
    bool chunkedStereoFits() const noexcept;
    // Whether the chunked pass can run now: it holds the wet and dry levels (the
    // processor never moves them) and gives both channels one feedback ramp (the
    // processor gives them the same feedback). Otherwise the chunk goes sample by sample.
    bool levelsFitLinePass() const noexcept;
    // The fewest places past the write position that any read tap of the chunked pass
    // lies (at least 0.1 ms of samples, or the whole line less one).
    int shortestTapOffset (bool rateIsFloat) const noexcept;
    void tapChunk (int n, bool rateIsFloat);
    // reach is shortestTapOffset() for the block; it decides how many samples of a
    // channel the line pass may take at once.
    void lineChunk (SampleType* left, SampleType* right, int n, int reach);

    // Scratch for one chunk, kept here so that processing never allocates.
    std::array<SampleType, chunkSize> lfoPhase{};
    std::array<SampleType, chunkSize> lfoValues{};
    std::array<Taps, 2> taps{};

public:
    static constexpr SampleType maxFeedbackGain = SampleType (0.95);
    // The swept delay is held between 0.1 and 200 ms.
    static constexpr SampleType shortestDelayMs = SampleType (0.1);
    static constexpr SampleType shortestDelaySeconds = SampleType (0.0001);
    static constexpr SampleType longestDelayMs = SampleType (200);
    static constexpr SampleType longestDelaySeconds = SampleType (0.2);
    // The line holds values within ±lineLimit.
    static constexpr SampleType lineLimit = SampleType (2);
    // A read tap whose fraction is at most this reads the newer sample alone.
    static constexpr SampleType smallestFraction = SampleType (0.001);
};

extern template class Quillmoth<float>;
