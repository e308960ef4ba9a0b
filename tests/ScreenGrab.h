#pragma once

#include <juce_graphics/juce_graphics.h>

// Reads back what the X server shows of a window: the pixels a user sees, after the
// window's own scaling, not a fresh rendering of its components.
namespace quillmoth_test
{
// The whole window in physical pixels, or an invalid image when it cannot be read.
juce::Image grabWindow (unsigned long window);
} // namespace quillmoth_test
