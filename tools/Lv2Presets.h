#pragma once

#include "FactoryPresets.h"

#include <string>
#include <vector>

// The factory presets as LV2 presets. Their state is what the LV2 build stores and
// restores itself: the plug-in's state block, encoded as text, under the plug-in's state
// property, so a host that loads one gives the plug-in exactly that block.

// presets.ttl: every preset with its label, description and state, and a definition of
// the state property, for validators and hosts that show it.
std::string lv2PresetsTurtle (const std::vector<FactoryPreset>& presets);

// The lines the bundle's manifest.ttl needs for hosts to find the presets.
std::string lv2ManifestEntries (const std::vector<FactoryPreset>& presets);

// A preset's URI: the plug-in's URI, ":preset:" and the name's slug.
std::string lv2PresetUri (const FactoryPreset& preset);

// The file the presets are written to, inside the bundle.
constexpr const char* lv2PresetsFileName = "presets.ttl";
