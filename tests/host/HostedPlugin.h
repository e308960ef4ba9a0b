#pragma once

// Loading the built plug-in binaries through JUCE's hosting classes, and the small
// pieces every host test needs around them.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmoth_host
{
enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format format);
void PrintTo (Format format, std::ostream* out);
std::string formatTestName (const ::testing::TestParamInfo<Format>& info);
inline const auto allFormats = ::testing::Values (Format::vst3, Format::lv2);

// Owns the plug-in format objects; lives between JUCE's initialisation and shutdown.
class HostEnvironment
{
public:
    HostEnvironment();
    ~HostEnvironment();

    // A fresh instance of the built plug-in, or nullptr with a failed assertion.
    std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize);

private:
    juce::AudioPluginFormat& formatObject (Format format);
    const juce::PluginDescription* describe (Format format);

    std::unique_ptr<juce::VST3PluginFormat> vst3;
    std::unique_ptr<juce::LV2PluginFormat> lv2;
    std::map<Format, std::unique_ptr<juce::PluginDescription>> descriptions;
};

HostEnvironment& environment();
void setEnvironment (HostEnvironment* env);

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double sampleRate = 48000.0, int blockSize = 512);

// The identifiers, display names and units of the plug-in's own parameters, in host order.
struct ParameterInfo
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
};
const std::vector<ParameterInfo>& expectedParameters();

// The plug-in's parameters as a host lists them, without the bypass switch a wrapper adds.
std::vector<juce::AudioProcessorParameter*> hostOrderParameters (juce::AudioPluginInstance& instance);

// The same, in the plug-in's own order. LV2 describes parameters as an unordered set
// (JUCE's LV2 host lists them sorted by URI), so there they are matched by identifier.
std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance);
std::vector<float> parameterValues (juce::AudioPluginInstance& instance);
void setParameterValues (juce::AudioPluginInstance& instance, const std::vector<float>& normalised);

// Normalised values on every parameter's step (so they survive a round trip exactly),
// different for every seed.
std::vector<float> steppedSettings (int seed);
void expectParameterValues (juce::AudioPluginInstance& instance, const std::vector<float>& expected);

// Runs a few blocks of silence so that parameter changes reach the plug-in, and what
// the plug-in reports reaches the host. Needs a prepared instance.
void settle (juce::AudioPluginInstance& instance);

// Lets queued messages (editor timers, repaints, parameter dispatch) run.
void pumpMessages (int milliseconds);

// The plug-in's own state block inside a host's saved state, and the reverse.
juce::MemoryBlock pluginChunkFromHostState (Format format, const juce::MemoryBlock& hostState);
// An LV2 host state holds the host's control port values beside the block: those of
// sameFormatInstance, or with portsFromChunk the values the block holds, as a host that
// saved that block would have stored them.
juce::MemoryBlock hostStateFromPluginChunk (Format format, const juce::MemoryBlock& chunk,
                                            juce::AudioPluginInstance& sameFormatInstance, bool portsFromChunk = false);

// Plain values by identifier, read from a plug-in state block; empty when unreadable.
std::map<juce::String, float> plainValuesInChunk (const juce::MemoryBlock& chunk);

// The control port values by symbol that an LV2 host state holds beside the plug-in's block.
std::map<juce::String, float> portValuesInLv2HostState (const juce::MemoryBlock& hostState);

// The first sample that is NaN, infinite, subnormal or above the bound, described for a
// failure message; empty when every sample is fine.
std::string firstBadSample (const juce::AudioBuffer<float>& buffer, int numChannels, float bound);

// Loudest output any input in [-1, 1] may give: a mix of dry (1) and wet (2, the colour
// stage's limit) is at most 2, times the largest output gain (+24 dB).
float outputBound();

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude = 1.0f);

// Processes noise on its own thread, block after block, until stopped, checking every
// output block; an optional callback runs between blocks on that thread.
class BackgroundAudio
{
public:
    using BetweenBlocks = std::function<void (juce::Random&)>;

    BackgroundAudio (juce::AudioPluginInstance& instance, int blockSize, juce::int64 seed,
                     BetweenBlocks betweenBlocks = {});
    ~BackgroundAudio();

    void stop();
    int blocksProcessed() const noexcept { return blocks.load(); }
    std::string firstProblem() const;

private:
    void run();

    juce::AudioPluginInstance& instance;
    const int blockSize;
    const juce::int64 seed;
    BetweenBlocks betweenBlocks;
    std::atomic<bool> stopping{false};
    std::atomic<int> blocks{0};
    mutable std::mutex problemLock;
    std::string problem;
    std::thread thread;
};

// Iteration counts shrink in sanitizer builds and with QUILLMOTH_STRESS_SCALE below 1.
double stressScale();
int scaled (int count, int minimum = 1);
} // namespace quillmoth_host
