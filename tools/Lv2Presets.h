#pragma once

#include "FactoryPresets.h"

#include <string>
#include <vector>

// The factory presets as LV2 presets made of port values (lv2:port [ lv2:symbol …;
// pset:value … ]), so that a host applies them by setting the plug-in's controls, with
// no help from the plug-in.

// presets.ttl: every preset with its label, description and the value of every control.
std::string lv2PresetsTurtle (const std::vector<FactoryPreset>& presets);

// The statements the bundle's manifest.ttl needs for hosts to find the presets.
std::string lv2PresetManifestEntries (const std::vector<FactoryPreset>& presets);

// A preset's URI: the plug-in's URI, ":preset:" and the name's slug.
std::string lv2PresetUri (const FactoryPreset& preset);

// The file the presets are written to, inside the bundle.
constexpr const char* lv2PresetsFileName = "presets.ttl";

// A Turtle string literal holding text.
std::string turtleString (const std::string& text);

// A Turtle decimal that reads back as exactly this float ("0.2", "50.0", "-24.0").
std::string turtleDecimal (float value);
