#pragma once

// Xlib keeps events it has already read in a queue of its own, and JUCE only drains that
// queue when the connection's socket wakes its event loop; until then an event read in
// passing (a window's focus, read during a round trip) waits for the next unrelated one and
// is handled at a random later moment. A test that wants every event handled (before it
// tears a window down, before it moves the focus itself) sends one more event to its own
// window, so that the loop wakes and handles whatever was waiting first.
namespace quillmoth_test
{
// Sends a harmless client message to the given X window from a separate connection and
// waits until the X server has passed it on.
void sendWakeEvent (unsigned long window);
} // namespace quillmoth_test
