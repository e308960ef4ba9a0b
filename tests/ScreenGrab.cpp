/*
 * Copies what the X server currently shows of a window into an RGB juce::Image. It opens its own
 * display connection, asks for the window's size, fetches the whole area as a ZPixmap image, and
 * converts it pixel by pixel before freeing the X image and closing the display. A zero window, a
 * display that cannot be opened, or a failed attribute or image request yields an image that is
 * not valid.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillmoth_test
{
juce::Image grabWindow (unsigned long window)
{
    Display* const display = XOpenDisplay (nullptr);
    if (display == nullptr || window == 0)
        return {};

    juce::Image picture;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (display, window, &attributes) != 0)
    {
        if (auto* shot = XGetImage (display, window, 0, 0, static_cast<unsigned int> (attributes.width),
                                    static_cast<unsigned int> (attributes.height), AllPlanes, ZPixmap))
        {
            picture = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    // Red is taken from bits 16 to 23 of XGetPixel's value, green from 8 to 15 and
                    // blue from 0 to 7. Any higher bits are dropped.
                    const auto value = XGetPixel (shot, x, y);
                    pixels.setPixelColour (x, y,
                                           juce::Colour (static_cast<juce::uint8> ((value >> 16) & 0xFF),
                                                         static_cast<juce::uint8> ((value >> 8) & 0xFF),
                                                         static_cast<juce::uint8> (value & 0xFF)));
                }
            XDestroyImage (shot);
        }
    }
    XCloseDisplay (display);
    return picture;
}
} // namespace quillmoth_test
