#pragma once

// Runs the message loop of a test program whose main thread is JUCE's message thread.
#include <juce_events/juce_events.h>

namespace juce::detail
{
// Part of juce_events on Linux. The plug-in is built without modal loops, so
// MessageManager::runDispatchLoopUntil() is not compiled in; pumpMessages() below
// is that same loop over the platform queue.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    do
    {
        if (!juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

template <typename Condition>
bool pumpUntil (Condition done, int timeoutMilliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pumpMessages (5);
    }
    return true;
}
