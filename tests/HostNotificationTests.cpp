// What the processor tells its host on its own, outside the calls the host makes: the
// notice that the tail has changed. It comes from the message thread, whatever thread
// changed the parameter, and only when the tail really changed.
#include "MessageLoop.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails&) override
    {
        ++notices;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        lastTail = processor->getTailLengthSeconds();
    }

    std::atomic<int> notices{0};
    std::atomic<bool> onMessageThread{true};
    std::atomic<double> lastTail{0.0};
};

// Sets a parameter from a thread of its own, as a host's audio thread automating it would.
void setFromAnotherThread (OSKELDAudioProcessor& p, const juce::String& id, float plainValue)
{
    std::thread automation (
        [&]
        {
            auto* parameter = p.parameterTree.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        });
    automation.join();
}
} // namespace

TEST (HostNotification, TellsTheHostFromTheMessageThreadWhenTheTailChanges)
{
    OSKELDAudioProcessor p;
    HostListener host;
    p.addListener (&host);
    const auto before = p.getTailLengthSeconds();

    setFromAnotherThread (p, feedbackID, 90.0f);
    ASSERT_TRUE (pumpUntil ([&] { return host.notices.load() > 0; }));
    EXPECT_TRUE (host.onMessageThread.load());
    EXPECT_GT (host.lastTail.load(), before);

    // A setting the tail does not depend on changes nothing the host must hear about.
    const auto notices = host.notices.load();
    setFromAnotherThread (p, mixID, 20.0f);
    pumpMessages (300);
    EXPECT_EQ (host.notices.load(), notices);
    p.removeListener (&host);
}
