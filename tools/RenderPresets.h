#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The factory presets, compiled into the renderer from the same source as every
// format's preset files.

// The preset's state block; throws a usage error (exit 2) that lists the valid names
// when no preset has that name. Names match without regard to case.
juce::MemoryBlock factoryPresetState (const std::string& name);

// Every preset's name and description, one preset a line, for --list-presets.
std::string factoryPresetList();
