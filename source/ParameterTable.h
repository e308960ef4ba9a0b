#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Every parameter of the flanger, in the order hosts see them. This table is the one
// place a parameter is described: the processor builds its parameters from it, the
// renderer's help and the LV2 bundle's data are written from it.

enum class ParameterKind
{
    continuous,  // a plain number on a fine step
    toggle,      // off (0) or on (1)
    enumeration, // a whole number naming one of the tempo divisions
};

enum class ParameterUnit
{
    none,
    milliseconds,
    hertz,
    degrees,
    percent,
    decibels,
};

struct ParameterSpec
{
    const char* id;   // key of the saved state and LV2 port symbol: never changes
    const char* name; // what hosts show
    float minimum;
    float maximum;
    float step;
    float defaultValue;
    int versionHint; // JUCE's parameter version: the release that last changed the parameter
    ParameterUnit unit;
    ParameterKind kind;
    const char* comment; // one line on what it does to the sound
};

// The names of "speedSynced"'s values 0..18, as the plug-in shows them.
inline constexpr std::array<const char*, 19> tempoDivisionNames{
    "1/64 T", "1/64",  "1/64 D", "1/32 T", "1/32",  "1/32 D", "1/16 T", "1/16",  "1/16 D", "1/8 T",
    "1/8",    "1/8 D", "1/4 T",  "1/4",    "1/4 D", "1/2 T",  "1/2",    "1/2 D", "1 BAR"};

inline constexpr std::array<ParameterSpec, 10> parameterTable{{
    {"delay", "Delay", 0.0f, 200.0f, 0.01f, 0.0f, 2, ParameterUnit::milliseconds, ParameterKind::continuous,
     "Fixed pre-delay of the wet signal: pushes the sweep behind the dry sound, up to a slap-back echo."},
    {"lfo", "LFO", 0.2f, 50.0f, 0.01f, 4.0f, 2, ParameterUnit::milliseconds, ParameterKind::continuous,
     "Sweep depth: the longest delay the LFO reaches."},
    {"sync", "Sync", 0.0f, 1.0f, 1.0f, 0.0f, 1, ParameterUnit::none, ParameterKind::toggle,
     "Locks the LFO to the host tempo (120 bpm when the host gives none) instead of Speed."},
    {"width", "Width", 0.0f, 180.0f, 0.01f, 0.0f, 1, ParameterUnit::degrees, ParameterKind::continuous,
     "Phase offset of the left LFO against the right one; 0 moves both together, 180 opposite."},
    {"speed", "Speed", 0.0f, 20.0f, 0.01f, 0.2f, 1, ParameterUnit::hertz, ParameterKind::continuous,
     "LFO rate while Sync is off."},
    {"speedSynced", "Speed Synced", 0.0f, 18.0f, 1.0f, 18.0f, 1, ParameterUnit::none, ParameterKind::enumeration,
     "LFO cycle length as a note division while Sync is on."},
    {"feedback", "Feedback", 0.0f, 100.0f, 0.01f, 50.0f, 1, ParameterUnit::percent, ParameterKind::continuous,
     "How much of the delayed signal returns into the line (at most 95 % inside): more resonant and metallic."},
    {"color", "Color", 0.0f, 100.0f, 0.01f, 100.0f, 1, ParameterUnit::percent, ParameterKind::continuous,
     "Amount of the analog-style saturation on the wet signal."},
    {"mix", "Mix", 0.0f, 100.0f, 0.01f, 50.0f, 1, ParameterUnit::percent, ParameterKind::continuous,
     "Balance of dry (0) and flanged (100) signal; 50 % gives the deepest notches."},
    {"output", "Output", -24.0f, 24.0f, 0.01f, 0.0f, 1, ParameterUnit::decibels, ParameterKind::continuous,
     "Output level."},
}};

inline constexpr std::size_t numParameters = parameterTable.size();

// Where a parameter stands in the table (and so its host index and LV2 port index).
enum ParameterIndex : std::size_t
{
    delayIndex,
    lfoIndex,
    syncIndex,
    widthIndex,
    speedIndex,
    speedSyncedIndex,
    feedbackIndex,
    colorIndex,
    mixIndex,
    outputIndex,
};

// The parameter with this identifier, or nullptr.
constexpr const ParameterSpec* findParameterSpec (std::string_view id) noexcept
{
    for (const auto& spec : parameterTable)
        if (id == spec.id)
            return &spec;
    return nullptr;
}

// The unit's short symbol as people write it ("ms", "Hz", "deg", "%", "dB"), or "".
const char* unitSymbol (ParameterUnit unit) noexcept;

// The unit's name in the LV2 units vocabulary ("ms", "hz", "degree", "pc", "db"), or nullptr.
const char* lv2UnitName (ParameterUnit unit) noexcept;
