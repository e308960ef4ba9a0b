#pragma once

#include "FactoryPresets.h"

#include <string>
#include <vector>

// The Turtle files of the LV2 bundle, written at build time from the parameter table and
// the factory presets (quillmoth-presets --lv2 DIR writes them). Nothing edits them later.

// Who made the plug-in, for the plug-in's doap description.
struct Lv2Maker
{
    std::string name, homepage, email, licence;
};

// The plug-in's description: class, version, ports with their ranges, units, comments and
// scale points, the state interface and the UI.
std::string lv2PluginTurtle (const Lv2Maker& maker);

// manifest.ttl: the plug-in, its UI and every factory preset, each with the file that
// describes it.
std::string lv2ManifestTurtle (const std::vector<FactoryPreset>& presets);
