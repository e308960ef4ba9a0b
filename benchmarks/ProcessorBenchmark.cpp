// ns per stereo sample of processBlock at 48 kHz, next to a plain juce::dsp::Chorus
// on the same buffer as the baseline.
#include "KernelTargets.h"
#include "PeerSetup.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#define QUILLMOTH_MEASURES_MEMORY 1
#else
#define QUILLMOTH_MEASURES_MEMORY 0
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int secondsOfAudio = 2;

juce::AudioBuffer<float> stereoNoise (int samples)
{
    return quillmoth_bench::whiteNoise (2, samples, quillmoth_bench::noiseSeed);
}

void reportPerSample (benchmark::State& state, int samplesPerIteration)
{
    state.SetItemsProcessed (state.iterations() * samplesPerIteration);
    state.counters["ns_per_sample"] =
        benchmark::Counter (static_cast<double> (samplesPerIteration),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void moveEveryParameter (OSKELDAudioProcessor& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (dist (rng));
}

void processor (benchmark::State& state, bool moving)
{
    const int block = static_cast<int> (state.range (0));
    const int total = static_cast<int> (sampleRate) * secondsOfAudio;
    auto source = stereoNoise (total);
    auto audio = source;

    OSKELDAudioProcessor p;
    p.setRateAndBufferSizeDetails (sampleRate, block);
    p.prepareToPlay (sampleRate, block);
    juce::MidiBuffer midi;
    std::mt19937 rng (2);

    for (auto _ : state)
    {
        for (int start = 0; start + block <= total; start += block)
        {
            if (moving && (start / block) % 8 == 0)
                moveEveryParameter (p, rng);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, block);
            p.processBlock (view, midi);
        }
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    reportPerSample (state, total - total % block);
}

void chorus (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    const int total = static_cast<int> (sampleRate) * secondsOfAudio;
    auto audio = stereoNoise (total);

    juce::dsp::Chorus<float> c;
    c.prepare ({sampleRate, static_cast<juce::uint32> (block), 2});
    c.setRate (0.2f);
    c.setDepth (0.3f);
    c.setCentreDelay (4.0f);
    c.setFeedback (0.5f);
    c.setMix (0.5f);

    for (auto _ : state)
    {
        for (int start = 0; start + block <= total; start += block)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, block);
            juce::dsp::AudioBlock<float> audioBlock (view);
            c.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
        }
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    reportPerSample (state, total - total % block);
}
//==============================================================================
// The in-process side of the comparison with the hosted binaries and the peer flangers
// (PeerBenchmark.cpp): the same input, blocks and settings moves.

void moveEveryParameterFrom (OSKELDAudioProcessor& p, std::mt19937& rng)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (quillmoth_bench::nextNormalised (rng));
}

// The kernels can be held to a narrower target than the processor offers, to show what a
// machine without AVX-512 (or without AVX2) would see; an empty name takes the widest.
void processorPeerSetup (benchmark::State& state, const std::string& target)
{
    if (!target.empty() && !forceKernelTarget (target))
    {
        state.SkipWithError ("kernel target not runnable here");
        return;
    }
    OSKELDAudioProcessor p;
    p.setRateAndBufferSizeDetails (quillmoth_bench::peerSampleRate, quillmoth_bench::peerBlockSize);
    p.prepareToPlay (quillmoth_bench::peerSampleRate, quillmoth_bench::peerBlockSize);
    juce::MidiBuffer midi;
    quillmoth_bench::runPeerSetup (
        state, [&] (juce::AudioBuffer<float>& block) { p.processBlock (block, midi); },
        [&] (std::mt19937& rng) { moveEveryParameterFrom (p, rng); });
    useWidestKernelTarget();
}

// The built LV2 binary driven through its descriptor, as an LV2 host drives it: the
// settings arrive as control port values, the audio in place in the host's buffer. Next
// to processor/peerSetup it gives the cost of the LV2 client itself.
class Lv2Binary
{
public:
    Lv2Binary()
        : library (dlopen (QUILLMOTH_LV2_BINARY, RTLD_NOW | RTLD_LOCAL))
    {
        if (library == nullptr)
            return;
        using Entry = const LV2_Descriptor* (*) (uint32_t);
        if (auto entry = reinterpret_cast<Entry> (dlsym (library, "lv2_descriptor")))
            descriptor = entry (0);
    }
    ~Lv2Binary()
    {
        if (library != nullptr)
            dlclose (library);
    }
    void* library;
    const LV2_Descriptor* descriptor = nullptr;
};

void lv2PeerSetup (benchmark::State& state)
{
    Lv2Binary binary;
    if (binary.descriptor == nullptr)
    {
        state.SkipWithError ("the LV2 binary could not be loaded");
        return;
    }
    const LV2_Feature* noFeatures[] = {nullptr};
    auto* instance = binary.descriptor->instantiate (binary.descriptor, quillmoth_bench::peerSampleRate,
                                                     QUILLMOTH_LV2_BUNDLE_PATH, noFeatures);
    if (instance == nullptr)
    {
        state.SkipWithError ("the LV2 plug-in did not instantiate");
        return;
    }

    // The port values the processor's parameters take for the same normalised moves.
    std::array<float, numParameters> controls{};
    float enabled = 1.0f;
    for (uint32_t i = 0; i < numParameters; ++i)
    {
        controls[i] = parameterTable[i].defaultValue;
        binary.descriptor->connect_port (instance, i, &controls[i]);
    }
    binary.descriptor->connect_port (instance, static_cast<uint32_t> (numParameters), &enabled);
    binary.descriptor->activate (instance);

    const auto moveControls = [&] (std::mt19937& rng)
    {
        for (size_t i = 0; i < numParameters; ++i)
        {
            const auto& spec = parameterTable[i];
            const auto normalised = quillmoth_bench::nextNormalised (rng);
            controls[i] = spec.kind == ParameterKind::toggle
                              ? (normalised >= 0.5f ? 1.0f : 0.0f)
                              : juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.step)
                                    .convertFrom0to1 (normalised);
        }
    };
    const auto firstAudioPort = static_cast<uint32_t> (numParameters) + 1;
    quillmoth_bench::runPeerSetup (
        state,
        [&] (juce::AudioBuffer<float>& block)
        {
            for (uint32_t ch = 0; ch < 2; ++ch)
            {
                auto* samples = block.getWritePointer (static_cast<int> (ch));
                binary.descriptor->connect_port (instance, firstAudioPort + ch, samples);
                binary.descriptor->connect_port (instance, firstAudioPort + 2 + ch, samples);
            }
            binary.descriptor->run (instance, static_cast<uint32_t> (block.getNumSamples()));
        },
        moveControls);
    binary.descriptor->deactivate (instance);
    binary.descriptor->cleanup (instance);
}

void chorusPeerSetup (benchmark::State& state)
{
    juce::dsp::Chorus<float> c;
    c.prepare ({quillmoth_bench::peerSampleRate, static_cast<juce::uint32> (quillmoth_bench::peerBlockSize), 2});
    c.setRate (0.2f);
    c.setDepth (0.3f);
    c.setCentreDelay (4.0f);
    c.setFeedback (0.5f);
    c.setMix (0.5f);
    // The baseline has no parameter objects; it keeps its settings.
    quillmoth_bench::runPeerSetup (
        state,
        [&] (juce::AudioBuffer<float>& block)
        {
            juce::dsp::AudioBlock<float> audioBlock (block);
            c.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
        },
        [] (std::mt19937&) {});
}

//==============================================================================
// Cost of scale.

// Block size alone: the settings move at the same pace in time (every 4096 samples)
// whatever the block size, so only the per-block overhead differs.
void blockSize (benchmark::State& state)
{
    constexpr int samplesBetweenMoves = 4096;
    const int block = static_cast<int> (state.range (0));
    const auto& input = quillmoth_bench::peerInput();
    const int total = input.getNumSamples() - input.getNumSamples() % block;

    OSKELDAudioProcessor p;
    p.setRateAndBufferSizeDetails (quillmoth_bench::peerSampleRate, block);
    p.prepareToPlay (quillmoth_bench::peerSampleRate, block);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> work (2, block);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        std::mt19937 rng (quillmoth_bench::settingsSeed);
        for (int start = 0; start < total; start += block)
        {
            if (start % samplesBetweenMoves < block)
                moveEveryParameterFrom (p, rng);
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, input, ch, start, block);
            p.processBlock (work, midi);
        }
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    quillmoth_bench::reportPerChannelSample (state, static_cast<std::int64_t> (total) * 2);
}

// Many instances at once, as tracks in a session: every instance has its own input
// and its own block buffer, and each block goes round all instances in turn.
void instances (benchmark::State& state)
{
    const auto count = static_cast<size_t> (state.range (0));
    constexpr int block = quillmoth_bench::peerBlockSize;
    const int total = static_cast<int> (quillmoth_bench::peerSampleRate) / block * block;

    struct Track
    {
        std::unique_ptr<OSKELDAudioProcessor> processor;
        juce::AudioBuffer<float> input;
        juce::AudioBuffer<float> work;
    };
    std::vector<Track> tracks (count);
    for (size_t i = 0; i < count; ++i)
    {
        auto& track = tracks[i];
        track.processor = std::make_unique<OSKELDAudioProcessor>();
        track.processor->setRateAndBufferSizeDetails (quillmoth_bench::peerSampleRate, block);
        track.processor->prepareToPlay (quillmoth_bench::peerSampleRate, block);
        track.input = quillmoth_bench::whiteNoise (2, total, quillmoth_bench::noiseSeed + static_cast<unsigned> (i));
        track.work.setSize (2, block);
    }
    juce::MidiBuffer midi;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        std::mt19937 rng (quillmoth_bench::settingsSeed);
        for (int start = 0, b = 0; start < total; start += block, ++b)
            for (auto& track : tracks)
            {
                if (b % quillmoth_bench::peerBlocksBetweenMoves == 0)
                    moveEveryParameterFrom (*track.processor, rng);
                for (int ch = 0; ch < 2; ++ch)
                    track.work.copyFrom (ch, 0, track.input, ch, start, block);
                track.processor->processBlock (track.work, midi);
            }
        for (auto& track : tracks)
            benchmark::DoNotOptimize (track.work.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    quillmoth_bench::reportPerChannelSample (state,
                                             static_cast<std::int64_t> (total) * 2 * static_cast<std::int64_t> (count));
}

#if QUILLMOTH_MEASURES_MEMORY
double residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE));
}

double heapBytesInUse()
{
    const auto info = mallinfo2();
    return static_cast<double> (info.uordblks + info.hblkhd);
}
#endif

// What one prepared instance holds by its own count: the object, the voice's delay
// lines, the pre-delay's lines and the working copy of a block.
double accountedBytes (const OSKELDAudioProcessor& p, int block)
{
    auto bytes = static_cast<double> (sizeof (OSKELDAudioProcessor));
    for (const auto& line : p.flanger.delayChannels)
        bytes += static_cast<double> (line.buffer.capacity() * sizeof (float));
    // The pre-delay keeps two guard samples per channel beyond its longest delay, and
    // the working copy never shrinks below 8192 samples per channel (PluginProcessor.cpp).
    const auto channels = static_cast<double> (p.getTotalNumOutputChannels());
    bytes += channels * (p.delayLine.getMaximumDelayInSamples() + 2) * static_cast<double> (sizeof (float));
    bytes += channels * std::max (block, 8192) * static_cast<double> (sizeof (float));
    return bytes;
}

// Memory per instance prepared at 48 kHz / 512, by account and as measured: heap in
// use and resident pages after each instance has run a block. Run it in a fresh
// process (run-peer-table.sh does) so that freed memory of other benchmarks does not
// hide the growth.
void memoryPerInstance (benchmark::State& state)
{
#if QUILLMOTH_MEASURES_MEMORY
    constexpr int count = 16;
    constexpr int block = quillmoth_bench::peerBlockSize;
    std::vector<std::unique_ptr<OSKELDAudioProcessor>> processors;
    processors.reserve (count);
    juce::AudioBuffer<float> work (2, block);
    juce::MidiBuffer midi;
    double accounted = 0.0, heap = 0.0, resident = 0.0;

    // The first instance also sets up what all instances share (JUCE's singletons,
    // static tables); it stays out of the count.
    auto makeInstance = [&]
    {
        auto p = std::make_unique<OSKELDAudioProcessor>();
        p->setRateAndBufferSizeDetails (quillmoth_bench::peerSampleRate, block);
        p->prepareToPlay (quillmoth_bench::peerSampleRate, block);
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, quillmoth_bench::peerInput(), ch, 0, block);
        p->processBlock (work, midi);
        return p;
    };
    const auto first = makeInstance();

    for (auto _ : state)
    {
        processors.clear();
        malloc_trim (0);
        const auto heapBefore = heapBytesInUse();
        const auto residentBefore = residentBytes();
        for (int i = 0; i < count; ++i)
            processors.push_back (makeInstance());
        heap = (heapBytesInUse() - heapBefore) / count;
        resident = (residentBytes() - residentBefore) / count;
        accounted = accountedBytes (*processors.front(), block);
    }
    state.counters["accounted_bytes"] =
        benchmark::Counter (accounted, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["heap_bytes"] =
        benchmark::Counter (heap, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["rss_bytes"] =
        benchmark::Counter (resident, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["sizeof_bytes"] = static_cast<double> (sizeof (OSKELDAudioProcessor));
#else
    state.SkipWithError ("memory is measured on Linux with glibc only");
#endif
}
} // namespace

BENCHMARK_CAPTURE (processorPeerSetup, widest, std::string())
    ->Name ("processor/peerSetup")
    ->Unit (benchmark::kMillisecond);
BENCHMARK (chorusPeerSetup)->Name ("chorus/peerSetup")->Unit (benchmark::kMillisecond);
BENCHMARK (lv2PeerSetup)->Name ("lv2/peerSetup")->Unit (benchmark::kMillisecond);
BENCHMARK (blockSize)
    ->Name ("scale/blockSize")
    ->Arg (1)
    ->Arg (8)
    ->Arg (32)
    ->Arg (128)
    ->Arg (512)
    ->Arg (4096)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (instances)->Name ("scale/instances")->Arg (1)->Arg (8)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (memoryPerInstance)->Name ("memory/perInstance")->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (processor, defaults, false)->Arg (32)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (processor, moving, true)->Arg (32)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);
BENCHMARK (chorus)->Arg (32)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The peer workload once more on every kernel target this processor runs, named after it
    // (processor/peerSetup/AVX2, ...).
    for (const auto& target : runnableKernelTargets())
        benchmark::RegisterBenchmark (("processor/peerSetup/" + target).c_str(), processorPeerSetup, target)
            ->Unit (benchmark::kMillisecond);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
