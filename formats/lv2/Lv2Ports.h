#pragma once

#include "ParameterTable.h"

#include <cstdint>

// The LV2 plug-in's ports, by index: one control input per parameter in the parameter
// table's order, then the bypass switch, the audio ports and the host's time input.
// The bundle's data and the plug-in's binary both take them from here.
namespace lv2port
{
constexpr std::uint32_t firstParameter = 0;
constexpr std::uint32_t enabled = firstParameter + static_cast<std::uint32_t> (numParameters);
constexpr std::uint32_t inLeft = enabled + 1;
constexpr std::uint32_t inRight = inLeft + 1;
constexpr std::uint32_t outLeft = inRight + 1;
constexpr std::uint32_t outRight = outLeft + 1;
constexpr std::uint32_t control = outRight + 1;
constexpr std::uint32_t count = control + 1;
} // namespace lv2port

// The files of the bundle and the URIs it describes.
namespace lv2bundle
{
constexpr const char* pluginBinary = "QuillmothAnalogFlanger.so";
constexpr const char* uiBinary = "QuillmothAnalogFlanger_ui.so";
constexpr const char* pluginData = "QuillmothAnalogFlanger.ttl";
constexpr const char* manifest = "manifest.ttl";
constexpr const char* uiSuffix = ":ui";
// The state property of this release: the plug-in's state block as an atom:Chunk.
constexpr const char* stateSuffix = ":state";
// The state property of release 1.2.0: the same block as JUCE's base64 text.
constexpr const char* legacyStateSuffix = ":StateString";
} // namespace lv2bundle
