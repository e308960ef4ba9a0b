// The flanger as a host runs it (its VST3 and LV2 binaries, loaded through JUCE's own
// hosting classes) next to other flangers installed on the system, on the same noise
// with settings that keep moving. The in-process contenders (the processor object and
// juce::dsp::Chorus) run the same setup in quillmoth_benchmarks; run-peer-table.sh
// puts both programs' figures into one table.
#include "HostedPlugin.h"
#include "PeerSetup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using quillmoth_bench::peerBlockSize;
using quillmoth_bench::peerSampleRate;

// Both URIs go through the system's LV2 format in peer; if one is absent, its contender is
// reported as skipped rather than failing the run.
const juce::String calfFlangerUri = "http://calf.sourceforge.net/plugins/Flanger";
const juce::String swhFlangerUri = "http://plugin.org.uk/swh-plugins/flanger";

// A parameter kept at one value instead of moving: switches that would turn a peer
// off or clear its state half of the time, which would time something else.
struct HeldParameter
{
    // This is compared for exact equality with the peer's getName (256), so a name that differs
    // leaves that parameter moving with no warning.
    const char* name;
    // Set once with setValueNotifyingHost while the instance is built, before any timing.
    float normalised;
};

// One contender: a stereo instance, or one mono instance per channel that all get
// the same settings.
struct HostedContender
{
    // Used both as the registered benchmark name and as the prefix of the describe line.
    std::string name;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    // runHosted reads moving[k][i] for every k using the indices of moving.front(), so every
    // instance's list needs the same length and order. peer builds them all from one description
    // with one held list.
    std::vector<std::vector<juce::AudioProcessorParameter*>> moving; // per instance, same order
    // A non-empty problem means the contender cannot run; instances may then be partly filled, so
    // runHosted and describe check this first.
    std::string problem;
};

// The setBusesLayout result is ignored and the second fits() check decides instead. For example, a
// plug-in that stays at 1 in and 1 out when asked for 2 yields "has 1 in and 1 out, not 2". The
// rate and block size are set before prepareToPlay, so the instance runs at the shared 48 kHz and
// 512-sample setting.
bool prepare (juce::AudioPluginInstance& instance, int channels, std::string& problem)
{
    auto fits = [&]
    { return instance.getTotalNumInputChannels() == channels && instance.getTotalNumOutputChannels() == channels; };
    if (!fits())
    {
        const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout wanted;
        wanted.inputBuses.add (layout);
        wanted.outputBuses.add (layout);
        instance.setBusesLayout (wanted);
    }
    if (!fits())
    {
        problem = "has " + std::to_string (instance.getTotalNumInputChannels()) + " in and " +
                  std::to_string (instance.getTotalNumOutputChannels()) + " out, not " + std::to_string (channels);
        return false;
    }
    instance.setRateAndBufferSizeDetails (peerSampleRate, peerBlockSize);
    instance.prepareToPlay (peerSampleRate, peerBlockSize);
    return true;
}

// Keeps pluginParameters order, which runHosted's index-wise moves depend on. With an empty held
// list, every parameter moves.
std::vector<juce::AudioProcessorParameter*> movingParameters (juce::AudioPluginInstance& instance,
                                                              const std::vector<HeldParameter>& held)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : quillmoth_host::pluginParameters (instance))
    {
        const auto name = parameter->getName (256);
        const auto hold =
            std::find_if (held.begin(), held.end(), [&] (const HeldParameter& h) { return name == h.name; });
        if (hold == held.end())
            result.push_back (parameter);
        else
            parameter->setValueNotifyingHost (hold->normalised);
    }
    return result;
}

// A single stereo instance with nothing held, named "peer/quillmoth/" followed by the format name.
std::unique_ptr<HostedContender> ours (quillmoth_host::Format format)
{
    auto contender = std::make_unique<HostedContender>();
    contender->name = std::string ("peer/quillmoth/") + quillmoth_host::formatName (format);
    auto instance = quillmoth_host::loadPlugin (format, peerSampleRate, peerBlockSize);
    if (instance == nullptr)
    {
        contender->problem = "the built binary could not be loaded";
        return contender;
    }
    if (!prepare (*instance, 2, contender->problem))
        return contender;
    contender->moving.push_back (movingParameters (*instance, {}));
    contender->instances.push_back (std::move (instance));
    return contender;
}

// Only the first description found for the URI is used. The calls in main ask for either one
// stereo instance, or two mono instances that split the block's two channels.
std::unique_ptr<HostedContender> peer (juce::LV2PluginFormat& format, const std::string& name, const juce::String& uri,
                                       int channels, int instances, const std::vector<HeldParameter>& held)
{
    auto contender = std::make_unique<HostedContender>();
    contender->name = name;

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);
    if (types.isEmpty())
    {
        contender->problem = uri.toStdString() + " is not installed";
        return contender;
    }

    for (int i = 0; i < instances; ++i)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], peerSampleRate, peerBlockSize, error);
        if (instance == nullptr)
        {
            contender->problem = "could not create " + uri.toStdString() + ": " + error.toStdString();
            return contender;
        }
        // The first failure stops the loop; instances created before it stay in the contender, but
        // runHosted skips the contender because problem is set.
        if (!prepare (*instance, channels, contender->problem))
            return contender;
        contender->moving.push_back (movingParameters (*instance, held));
        contender->instances.push_back (std::move (instance));
    }
    return contender;
}

void runHosted (benchmark::State& state, HostedContender& contender)
{
    if (!contender.problem.empty())
    {
        state.SkipWithError (contender.problem.c_str());
        return;
    }

    juce::MidiBuffer midi;
    // More than one instance means one mono instance per channel, with instance ch taking channel
    // ch; this relies on the instance count matching the block's two channels.
    const auto perChannel = contender.instances.size() > 1;

    quillmoth_bench::runPeerSetup (
        state,
        [&] (juce::AudioBuffer<float>& block)
        {
            if (!perChannel)
            {
                contender.instances.front()->processBlock (block, midi);
                // Cleared after every call so each processBlock starts from an empty MIDI buffer,
                // even if a plug-in wrote events into it.
                midi.clear();
                return;
            }
            for (size_t ch = 0; ch < contender.instances.size(); ++ch)
            {
                // The buffer refers to the block's ch-th channel pointer, so in-place processing
                // writes straight back into the block without a copy.
                juce::AudioBuffer<float> channel (block.getArrayOfWritePointers() + ch, 1, block.getNumSamples());
                contender.instances[ch]->processBlock (channel, midi);
                midi.clear();
            }
        },
        [&] (std::mt19937& rng)
        {
            // Draws one value per parameter index and gives it to every instance. For example, two
            // mono instances with 5 moving parameters take 5 draws per move, not 10, and so get
            // identical settings.
            const auto& first = contender.moving.front();
            for (size_t i = 0; i < first.size(); ++i)
            {
                const auto value = quillmoth_bench::nextNormalised (rng);
                for (auto& parameters : contender.moving)
                    parameters[i]->setValueNotifyingHost (value);
            }
        });
}

void describe (const HostedContender& contender)
{
    // Written to std::cerr so the listing stays apart from the benchmark report on standard
    // output.
    std::cerr << contender.name << ": ";
    if (!contender.problem.empty())
    {
        std::cerr << "skipped, " << contender.problem << '\n';
        return;
    }
    const auto& instance = *contender.instances.front();
    std::cerr << contender.instances.size() << " x " << instance.getName() << " ("
              << instance.getTotalNumInputChannels() << " in, " << instance.getTotalNumOutputChannels()
              << " out), moving:";
    for (auto* parameter : contender.moving.front())
        std::cerr << ' ' << parameter->getName (64);
    std::cerr << '\n';
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    {
        // Message manager and JUCE hosting need this initialiser alive for the whole lifetime of
        // every instance; the inner scope ends before it does.
        juce::ScopedJuceInitialiser_GUI juce;
        {
            quillmoth_host::HostEnvironment env;
            // Installed before any plug-in is loaded and removed only after every instance has
            // been released.
            quillmoth_host::setEnvironment (&env);
            juce::LV2PluginFormat systemLv2;

            std::vector<std::unique_ptr<HostedContender>> contenders;
            contenders.push_back (ours (quillmoth_host::Format::vst3));
            contenders.push_back (ours (quillmoth_host::Format::lv2));
            contenders.push_back (
                peer (systemLv2, "peer/calf", calfFlangerUri, 2, 1, {{"Active", 1.0f}, {"Reset", 0.0f}}));
            contenders.push_back (peer (systemLv2, "peer/swh", swhFlangerUri, 1, 2, {}));

            for (auto& contender : contenders)
            {
                describe (*contender);
                auto* c = contender.get();
                // The raw pointer stays valid because contenders outlives RunSpecifiedBenchmarks.
                benchmark::RegisterBenchmark (c->name.c_str(), [c] (benchmark::State& state) { runHosted (state, *c); })
                    ->Unit (benchmark::kMillisecond);
            }

            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();

            // Releases every instance while the environment is still installed and the JUCE
            // initialiser is still alive.
            contenders.clear();
            quillmoth_host::setEnvironment (nullptr);
        }
        // Plug-in modules post clean-up work to the message queue when they are released.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    return 0;
}
