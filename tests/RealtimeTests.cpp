// What the audio thread may rely on: no allocation while processing, no data race
// with parameter changes from other threads, and survival of any host condition
// or bad input.
#include "Lv2Flanger.h"
#include "StateCodec.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <thread>

using namespace testing_helpers;

//==============================================================================
// Every allocation of the program passes through here; the tests count the ones
// made by the calling thread while a scope is open.
namespace
{
// Per-thread, so only the thread inside an open AllocationCounter is counted; allocations made at
// the same time by other threads, such as the test's helper threads, are left out.
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

// Resets the count when it is created and stops counting when it is destroyed, so only allocations
// made within its scope are counted.
struct AllocationCounter
{
    AllocationCounter()
    {
        allocationCount = 0;
        countingAllocations = true;
    }
    ~AllocationCounter() { countingAllocations = false; }
    int count() const { return allocationCount; }
};

// A request for zero bytes is turned into one byte so each call still returns its own non-null
// pointer, as operator new requires. A failed malloc throws bad_alloc.
void* countedAllocation (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// These replace the global operators for the whole test program. Every delete frees with free
// because every new here gets its memory from malloc.
void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
// The nothrow form reports failure as null instead of letting bad_alloc escape, but it is still
// counted.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocation (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
// The ten parameter IDs, in the order the processor registers them.
const juce::String* const allParameters[] = {&delayID,       &lfoID,      &syncID,  &widthID, &speedID,
                                             &speedSyncedID, &feedbackID, &colorID, &mixID,   &outputID};

// Each value goes through the host path, so the processor's parameter listener runs on whichever
// thread calls this.
void randomiseParameters (OSKELDAudioProcessor& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    for (const auto* id : allParameters)
        p.parameterTree.getParameter (*id)->setValueNotifyingHost (dist (rng));
}
} // namespace

// Parameters are randomised and the buffer view is built before the counter opens, so only
// processBlock itself is measured. Every fifth block is the full 512 samples and the rest are 1 to
// 300; for example, block 7 has 8 samples.
TEST (Realtime, ProcessBlockNeverAllocates)
{
    auto p = makePrepared (48000.0, 512);
    FixedTempoPlayHead head (128.0);
    p->setPlayHead (&head);
    auto audio = noise (2, 512, 1);
    juce::MidiBuffer midi;
    std::mt19937 rng (3);

    for (int block = 0; block < 200; ++block)
    {
        randomiseParameters (*p, rng);
        const int n = block % 5 == 0 ? 512 : 1 + block % 300;
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, n);
        AllocationCounter counter;
        p->processBlock (view, midi);
        ASSERT_EQ (counter.count(), 0) << "block " << block;
    }
}

// The LV2 client's run(): its first run (which starts playback), control changes on every
// run, the bypass, a run longer than one piece and in-place buffers, none of it allocates.
TEST (Realtime, Lv2RunNeverAllocates)
{
    // No host features are given, so the state-saving path that needs a URID map is not involved
    // here.
    Lv2Flanger flanger (48000.0, nullptr);
    std::array<float, numParameters> controls{};
    for (size_t i = 0; i < numParameters; ++i)
    {
        controls[i] = parameterTable[i].defaultValue;
        flanger.connect (lv2port::firstParameter + static_cast<std::uint32_t> (i), &controls[i]);
    }
    float enabled = 1.0f;
    flanger.connect (lv2port::enabled, &enabled);
    // Twice the block capacity plus 7, so one run must be split into three pieces with 7 samples
    // left over.
    const auto longRun = Lv2Flanger::blockCapacity() * 2 + 7;
    auto audio = noise (2, longRun, 3);
    flanger.connect (lv2port::inLeft, audio.getWritePointer (0));
    flanger.connect (lv2port::inRight, audio.getWritePointer (1));
    flanger.connect (lv2port::outLeft, audio.getWritePointer (0));
    flanger.connect (lv2port::outRight, audio.getWritePointer (1));
    // Ports are connected and activate is called before the counter opens; the first run happens
    // inside the counted scope.
    flanger.activate();

    std::mt19937 rng (4);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    AllocationCounter counter;
    // Every control is set to a uniform value between its minimum and maximum before each run.
    // Runs 7, 15, 23 and so on are bypassed, and run 5 is the long one.
    for (int run = 0; run < 64; ++run)
    {
        for (size_t i = 0; i < numParameters; ++i)
            controls[i] =
                parameterTable[i].minimum + unit (rng) * (parameterTable[i].maximum - parameterTable[i].minimum);
        enabled = run % 8 == 7 ? 0.0f : 1.0f;
        flanger.run (static_cast<std::uint32_t> (run == 5 ? longRun : 256));
    }
    EXPECT_EQ (counter.count(), 0);
}

// A host may save the LV2 state while run() goes on in its audio thread; every saved
// block must be whole and readable, and the two threads must not race (run under TSan).
TEST (Realtime, Lv2StateSavedWhileRunning)
{
    // A URID map that hands out 1, 2, 3 and so on in the order URIs are first seen; emplace leaves
    // an existing entry alone, so a URI keeps its first number. The size is read before the insert
    // happens.
    struct Map
    {
        std::map<std::string, LV2_URID> ids;
        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& ids = static_cast<Map*> (handle)->ids;
            return ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1)).first->second;
        }
    } uridMap;
    LV2_URID_Map mapFeature{&uridMap, Map::map};
    const LV2_Feature feature{LV2_URID__map, &mapFeature};
    const LV2_Feature* features[] = {&feature, nullptr};
    Lv2Flanger flanger (48000.0, features);

    std::array<float, numParameters> controls{};
    for (size_t i = 0; i < numParameters; ++i)
    {
        controls[i] = parameterTable[i].defaultValue;
        flanger.connect (lv2port::firstParameter + static_cast<std::uint32_t> (i), &controls[i]);
    }
    auto audio = noise (2, 128, 5);
    flanger.connect (lv2port::inLeft, audio.getWritePointer (0));
    flanger.connect (lv2port::inRight, audio.getWritePointer (1));
    flanger.connect (lv2port::outLeft, audio.getWritePointer (0));
    flanger.connect (lv2port::outRight, audio.getWritePointer (1));
    flanger.activate();

    std::atomic<bool> stop{false};
    // The audio thread changes one randomly chosen control per 128-sample run until told to stop,
    // while the main thread saves state at the same time.
    std::thread audioThread (
        [&]
        {
            std::mt19937 rng (6);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            while (!stop.load())
            {
                const auto i = static_cast<size_t> (rng() % numParameters);
                controls[i] =
                    parameterTable[i].minimum + unit (rng) * (parameterTable[i].maximum - parameterTable[i].minimum);
                flanger.run (128);
            }
        });

    int refused = 0;
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock saved;
        // Captureless, so it converts to the plain function pointer the LV2 store callback needs;
        // it keeps only the last value stored.
        const auto store =
            [] (LV2_State_Handle handle, std::uint32_t, const void* value, size_t size, std::uint32_t, std::uint32_t)
        {
            static_cast<juce::MemoryBlock*> (handle)->replaceAll (value, size);
            return LV2_STATE_SUCCESS;
        };
        ASSERT_EQ (flanger.save (store, &saved), LV2_STATE_SUCCESS);
        OSKELDAudioProcessor reader;
        // Each saved block is decoded by a fresh processor's codec against its state type. A block
        // that is torn or half written would be refused and counted.
        if (!StateCodec::read (saved.getData(), static_cast<int> (saved.getSize()),
                               reader.parameterTree.state.getType())
                 .accepted())
            ++refused;
    }
    // Stop is raised before the join so the audio thread leaves its loop; without it, join would
    // wait forever.
    stop = true;
    audioThread.join();
    EXPECT_EQ (refused, 0);
}

TEST (Realtime, ABlockLongerThanAnnouncedGrowsTheWorkingCopyOnlyOnce)
{
    // The block is far larger than the 64 announced. The first call may grow the working copy,
    // with at most two allocations; the next three calls of the same size must reuse it.
    auto p = makePrepared (44100.0, 64);
    auto audio = noise (2, 20000, 2);
    juce::MidiBuffer midi;
    {
        AllocationCounter counter;
        p->processBlock (audio, midi);
        EXPECT_LE (counter.count(), 2);
    }
    for (int i = 0; i < 3; ++i)
    {
        AllocationCounter counter;
        p->processBlock (audio, midi);
        EXPECT_EQ (counter.count(), 0);
    }
}

//==============================================================================
// Built with ThreadSanitizer as well: one thread automates every parameter while
// another processes, and a third saves and restores the state.
TEST (Realtime, AutomationFromOtherThreadsRacesWithNothing)
{
    auto p = makePrepared (44100.0, 256);
    std::atomic<bool> running{true};

    // The automation thread drives the parameter listener and the persistence thread does get and
    // set state, all against one processor that the main thread keeps processing.
    std::thread automation (
        [&]
        {
            std::mt19937 rng (5);
            while (running.load())
                randomiseParameters (*p, rng);
        });
    std::thread persistence (
        [&]
        {
            while (running.load())
            {
                juce::MemoryBlock state;
                p->getStateInformation (state);
                p->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            }
        });

    auto audio = noise (2, 256, 4);
    juce::MidiBuffer midi;
    for (int block = 0; block < 3000; ++block)
    {
        // The copy allocates on every block, which is harmless here because allocations are not
        // counted in this test.
        auto copy = audio;
        p->processBlock (copy, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (copy.getSample (ch, i)));
    }

    running = false;
    automation.join();
    persistence.join();
}

//==============================================================================
namespace
{
// One host scenario: sample rate, a pattern of block sizes used in turn, whether the input bus is
// mono, whether every parameter is set to its maximum or minimum, and whether a play head drives
// the synced speed.
struct HostCondition
{
    double sampleRate;
    std::vector<int> blockSizes;
    bool monoIn;
    bool extremesHigh;
    bool syncWithPlayHead;
};

// For example, rate 44100 with the fourth pattern gives "44100_511_0_3_2048_1_stereo_min_synced".
std::string nameOf (const HostCondition& c)
{
    std::string blocks;
    for (auto b : c.blockSizes)
        blocks += "_" + std::to_string (b);
    return std::to_string (static_cast<int> (c.sampleRate)) + blocks + (c.monoIn ? "_mono" : "_stereo") +
           (c.extremesHigh ? "_max" : "_min") + (c.syncWithPlayHead ? "_synced" : "");
}

// Seven rates times four patterns gives 28 cases. Every rate is even, so the parity test gives
// maxima exactly when the pattern index is even, and those are also the mono cases. Only the mixed
// pattern, which includes a zero-length block, is synced.
std::vector<HostCondition> hostConditions()
{
    std::vector<HostCondition> cases;
    const std::vector<std::vector<int>> blockPatterns{{1}, {64}, {8192}, {511, 0, 3, 2048, 1}};
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
        for (size_t b = 0; b < blockPatterns.size(); ++b)
            cases.push_back ({rate, blockPatterns[b], b % 2 == 0, (b + static_cast<size_t> (rate)) % 2 == 0, b == 3});
    return cases;
}
} // namespace

class HostConditions : public ::testing::TestWithParam<HostCondition>
{
};

TEST_P (HostConditions, GiveFiniteBoundedOutput)
{
    const auto& c = GetParam();
    auto p = std::make_unique<OSKELDAudioProcessor>();
    if (c.monoIn)
    {
        ASSERT_TRUE (useMonoInput (*p));
    }
    FixedTempoPlayHead head (200.0);
    if (c.syncWithPlayHead)
        p->setPlayHead (&head);

    for (const auto* id : allParameters)
    {
        auto* parameter = p->parameterTree.getParameter (*id);
        parameter->setValueNotifyingHost (c.extremesHigh ? 1.0f : 0.0f);
    }
    // Sync is forced on after the extremes are applied, because the minimum pass has just turned
    // it off.
    if (c.syncWithPlayHead)
        setParameter (*p, syncID, 1.0f);

    // Hosts announce a typical size but may send anything up to it, and some more.
    const int announced = 512;
    p->setRateAndBufferSizeDetails (c.sampleRate, announced);
    p->prepareToPlay (c.sampleRate, announced);

    // Twice the gain of the +24 dB output maximum, about 31.7, with a small margin for rounding.
    const float bound = 2.0f * juce::Decibels::decibelsToGain (24.0f) * 1.0001f;
    // A quarter second of audio, capped at 40000 samples; 8000 Hz gives 2000, while 192000 Hz and
    // 384000 Hz are capped.
    const int total = std::min (static_cast<int> (c.sampleRate * 0.25), 40000);
    auto input = noise (2, total, 8, 1.0f);
    juce::MidiBuffer midi;
    int start = 0;
    for (size_t i = 0; start < total; ++i)
    {
        const int n = std::min (c.blockSizes[i % c.blockSizes.size()], total - start);
        // A view into the input starting at the current offset, so processing happens in place and
        // the whole input is checked afterwards.
        juce::AudioBuffer<float> block (input.getArrayOfWritePointers(), 2, start, n);
        p->processBlock (block, midi);
        start += n;
        // A pattern made only of zero-length blocks would never advance, so it stops after one
        // pass.
        if (c.blockSizes.size() == 1 && c.blockSizes[0] == 0)
            break;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
        {
            const auto y = input.getSample (ch, i);
            ASSERT_TRUE (std::isfinite (y)) << ch << ":" << i;
            ASSERT_LE (std::abs (y), bound) << ch << ":" << i;
        }
}

INSTANTIATE_TEST_SUITE_P (Sweep, HostConditions, ::testing::ValuesIn (hostConditions()),
                          [] (const auto& testInfo) { return nameOf (testInfo.param); });

// Each cycle prepares at a new rate, processes ten 300-sample blocks and releases, so anything
// left from the previous rate would show up as non-finite output.
TEST (HostConditions, RepeatedPreparationWithNewRatesKeepsWorking)
{
    auto p = std::make_unique<OSKELDAudioProcessor>();
    juce::MidiBuffer midi;
    for (double rate : {44100.0, 192000.0, 8000.0, 96000.0, 48000.0})
    {
        p->setRateAndBufferSizeDetails (rate, 300);
        p->prepareToPlay (rate, 300);
        auto audio = noise (2, 3000, 6);
        processInBlocks (*p, audio, 300);
        p->releaseResources();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 3000; ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));
    }
}

//==============================================================================
namespace
{
struct BadInputCase
{
    const char* name;
    float value;
};
} // namespace

class BadInput : public ::testing::TestWithParam<BadInputCase>
{
};

TEST_P (BadInput, NeverPoisonsTheEffect)
{
    const double rate = 44100.0;
    auto p = makePrepared (rate, 256);
    // Full feedback and the other high settings give the bad samples the most chance to circulate
    // in the delay lines.
    setParameter (*p, feedbackID, 100.0f);
    setParameter (*p, delayID, 200.0f);
    setParameter (*p, lfoID, 50.0f);
    setParameter (*p, mixID, 70.0f);

    const int burst = 300;
    const int total = 3 * static_cast<int> (rate);
    auto audio = noise (2, total, 10);
    // Samples 1000 to 1299 on both channels are replaced; every third one keeps a normal 0.5 and
    // the rest take the bad value.
    for (int i = 1000; i < 1000 + burst; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, (i % 3 == 0) ? 0.5f : GetParam().value);
    processInBlocks (*p, audio, 256);

    // The latest point at which a non-finite sample may still appear: the end of the burst, plus a
    // fifth of a second, plus one full delay buffer.
    const int recovered = 1000 + burst + static_cast<int> (0.2 * rate) + p->flanger.bufferLength;
    int lastBad = -1;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            if (!std::isfinite (audio.getSample (ch, i)))
                lastBad = std::max (lastBad, i);
    // Non-finite inputs must reach the output through the dry path, so at least one bad sample is
    // expected at or after 1000. A huge but finite value skips this check.
    if (!std::isfinite (GetParam().value))
    {
        EXPECT_GE (lastBad, 1000) << "the bad samples themselves pass through the dry path";
    }
    EXPECT_LT (lastBad, recovered);
    // After processing, every delay-line sample must be finite and within ±2, so no bad value has
    // been stored for later blocks.
    for (const auto& line : p->flanger.delayChannels)
        for (auto s : line.buffer)
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 2.0f);
}

INSTANTIATE_TEST_SUITE_P (Table, BadInput,
                          ::testing::Values (BadInputCase{"nan", std::numeric_limits<float>::quiet_NaN()},
                                             BadInputCase{"plus_infinity", std::numeric_limits<float>::infinity()},
                                             BadInputCase{"minus_infinity", -std::numeric_limits<float>::infinity()},
                                             BadInputCase{"huge", 1.0e30f}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
