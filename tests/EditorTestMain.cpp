#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace
{
// A plug-in leaves the X error handler to its host, and Xlib's own handler ends the
// process. Without a window manager some of the hints JUCE sets name atoms that do
// not exist; a host shrugs those off, and so does this one.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

// The editor tests put real windows on screen, so the thread that runs them must
// be JUCE's message thread: the GUI is set up here, on the main thread, before
// any test starts, and torn down after the last one. The audio threads of the
// tests touch no X calls, but a host enables Xlib's locking all the same.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
