#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The factory presets are written by hand in one JSON file (presets/factory-presets.json);
// every format's preset files are made from what this reads.

// A source file that cannot be used. The message names the preset and the problem.
class PresetSourceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct FactoryPreset
{
    std::string name;
    std::string description;
    std::vector<std::pair<std::string, float>> values; // plain value of every parameter, in host order
    juce::MemoryBlock state;                           // the plug-in's own state block with those values
};

// Reads and checks a whole source text: every preset names every parameter once, with a
// value the parameter holds exactly. Throws PresetSourceError at the first problem.
std::vector<FactoryPreset> readFactoryPresets (const juce::String& json);

// The name as a file-name and URI part: "Dotted Eighth Pump" gives "dotted-eighth-pump".
std::string presetSlug (const std::string& name);
