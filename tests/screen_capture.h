#pragma once

#include <juce_graphics/juce_graphics.h>

// What the X server shows on screen, read back from the display itself: what a user
// sees, whatever the components believe they painted.
namespace screen_capture
{
// The area of the default screen, in screen pixels, as an RGB image; an invalid image
// when no X display can be opened.
juce::Image captureScreenArea (juce::Rectangle<int> area);

// Takes X errors in the stride, as a host's toolkit does: without a window manager a
// window sets properties whose names the server does not know.
void ignoreXErrors();

// Moves the pointer, so that no hover changes what is on screen.
void movePointerTo (juce::Point<int> position);

// A key typed on the keyboard, through the X server, as a user types it: to the window
// that has the input focus. keySymbol is an X key symbol (XK_Tab and the like).
void typeKey (unsigned long keySymbol, bool withShift = false);

// A click of the left mouse button where the pointer is.
void clickMouse();
} // namespace screen_capture
