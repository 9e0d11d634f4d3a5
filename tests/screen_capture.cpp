/*
 * Reads pixels back from the X server and injects pointer, key and button events into it, each
 * call over a short-lived display connection of its own. Calls share only what the server keeps,
 * such as the pointer position a click lands on, and the process-wide error handler. With no
 * display, a capture is an invalid image and the input functions do nothing.
 */
#include "screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace screen_capture
{
namespace
{
// The value of the channel under mask, as 0 to 255.
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    // A zero mask has no set bit to stop the loop below, and would leave a zero divisor.
    if (mask == 0)
        return 0;

    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;

    // Scales the field to 8 bits: mask 0xf800 gives shift 11 and maximum 31, so a field of 16
    // becomes 16 * 255 / 31 = 131.
    const auto maximum = mask >> shift;
    return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
}

struct DisplayConnection
{
    DisplayConnection() : display (XOpenDisplay (nullptr)) {}
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    ::Display* display;
};
} // namespace

juce::Image captureScreenArea (juce::Rectangle<int> area)
{
    DisplayConnection connection;
    auto* display = connection.display;

    if (display == nullptr || area.isEmpty())
        return {};

    // Everything other clients sent before now has reached the screen.
    XSync (display, False);
    const auto root = DefaultRootWindow (display);
    auto* xImage = XGetImage (display, root, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                              (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return {};

    // Left uncleared, since the loop writes each pixel.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (xImage, x, y);
            image.setPixelAt (x, y,
                              juce::Colour (channel (pixel, xImage->red_mask), channel (pixel, xImage->green_mask),
                                            channel (pixel, xImage->blue_mask)));
        }

    XDestroyImage (xImage);
    return image;
}

void ignoreXErrors()
{
    // Replaces Xlib's default handler, which prints the error and exits the process.
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
}

void movePointerTo (juce::Point<int> position)
{
    DisplayConnection connection;

    if (connection.display == nullptr)
        return;

    // With None as source the move is unconditional; the root window as destination makes position
    // absolute.
    XWarpPointer (connection.display, None, DefaultRootWindow (connection.display), 0, 0, 0, 0, position.x, position.y);
    XSync (connection.display, False);
}

void typeKey (unsigned long keySymbol, bool withShift)
{
    DisplayConnection connection;
    auto* display = connection.display;

    if (display == nullptr)
        return;

    const auto shift = XKeysymToKeycode (display, XK_Shift_L);
    const auto key = XKeysymToKeycode (display, keySymbol);

    // A keycode names a physical key, so Shift must be held around both its press and release.
    if (withShift)
        XTestFakeKeyEvent (display, shift, True, CurrentTime);
    XTestFakeKeyEvent (display, key, True, CurrentTime);
    XTestFakeKeyEvent (display, key, False, CurrentTime);
    if (withShift)
        XTestFakeKeyEvent (display, shift, False, CurrentTime);
    XSync (display, False);
}

void clickMouse()
{
    DisplayConnection connection;

    if (connection.display == nullptr)
        return;

    XTestFakeButtonEvent (connection.display, 1, True, CurrentTime);
    XTestFakeButtonEvent (connection.display, 1, False, CurrentTime);
    // Waits until the server has processed both events before the connection closes.
    XSync (connection.display, False);
}
} // namespace screen_capture
