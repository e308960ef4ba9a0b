// The host's main thread is its message thread, as in a real host: plug-in
// instances are created, restored and shown from here.
#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // A real host is an application. Only then does JUCE prepare Xlib for threads and
    // install its X error handler; without it the first harmless X error (a window
    // property missing because no window manager runs) would end the process. The
    // factory itself is never called: the tests run the message loop themselves.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        {
            quillmoth_host::HostEnvironment env;
            quillmoth_host::setEnvironment (&env);
            result = RUN_ALL_TESTS();
            quillmoth_host::setEnvironment (nullptr);
        }
        // Plug-in modules post clean-up work to the message queue when they are released.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    return result;
}
