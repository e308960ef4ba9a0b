#include "X11Wake.h"

#include <X11/Xlib.h>

#include <cstring>

namespace quillmoth_test
{
void sendWakeEvent (unsigned long window)
{
    static Display* const display = XOpenDisplay (nullptr);
    if (display == nullptr || window == 0)
        return;

    XClientMessageEvent message;
    std::memset (&message, 0, sizeof (message));
    message.type = ClientMessage;
    message.window = window;
    message.message_type = XInternAtom (display, "QUILLMOTH_TEST_WAKE", False);
    message.format = 32;
    // With no event mask the event goes to the client that created the window.
    XSendEvent (display, window, False, NoEventMask, reinterpret_cast<XEvent*> (&message));
    XSync (display, False);
}
} // namespace quillmoth_test
