/*
 * Writes the factory presets as LV2 Turtle: the presets.ttl text with each preset's label, comment
 * and one port value for each parameter, plus the manifest statements that point hosts at that
 * file. Each URI is the plug-in URI plus the name's slug, which readFactoryPresets keeps unique.
 * turtleDecimal writes each value so that it reads back as the same float.
 */
#include "Lv2Presets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace
{
// Comes from a compile-time definition.
const std::string pluginUri = QUILLMOTH_LV2_URI;

// Enough significant digits for any float to read back unchanged.
constexpr int floatRoundTripDigits = 9;

const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";
} // namespace

// Only quote and backslash are escaped; names and descriptions reach here without control
// characters after the source checks.
std::string turtleString (const std::string& text)
{
    std::string out = "\"";
    for (const auto c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string turtleDecimal (float value)
{
    // The shortest text that reads back as the same float, in plain decimal notation.
    char text[64] = {};
    // Counts decimals after the point, not significant digits. For 0.2f, "%.1f" gives "0.2", which
    // strtof reads back as 0.2f, so the loop stops. If no count matches, the 9-decimal text stays.
    for (int digits = 1; digits <= floatRoundTripDigits; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*f", digits, static_cast<double> (value));
        if (std::strtof (text, nullptr) == value)
            break;
    }
    // Trailing zeros say nothing, but one digit after the point makes it a decimal.
    std::string result (text);
    // Only a one-decimal result such as "50.0" or the fallback text can end in zero; the condition
    // keeps one digit after the point.
    while (result.size() > 2 && result.back() == '0' && result[result.size() - 2] != '.')
        result.pop_back();
    return result;
}

std::string lv2PresetUri (const FactoryPreset& preset) { return pluginUri + ":preset:" + presetSlug (preset.name); }

std::string lv2PresetsTurtle (const std::vector<FactoryPreset>& presets)
{
    std::ostringstream out;
    out << prefixes;
    for (const auto& preset : presets)
    {
        out << "\n<" << lv2PresetUri (preset) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << turtleString (preset.name) << " ;\n"
            << "\trdfs:comment " << turtleString (preset.description) << " ;\n"
            << "\tlv2:port";
        // Port blocks are joined by " , " and the statement is closed by " ."; symbols are the
        // parameter IDs in host order.
        for (size_t i = 0; i < preset.values.size(); ++i)
            out << (i == 0 ? " [\n" : " , [\n") << "\t\tlv2:symbol " << turtleString (preset.values[i].first) << " ;\n"
                << "\t\tpset:value " << turtleDecimal (preset.values[i].second) << "\n\t]";
        out << " .\n";
    }
    return out.str();
}

// No prefixes are written here, so the manifest receiving these entries must declare lv2, pset and
// rdfs; rdfs:seeAlso points to presets.ttl for the rest of each preset.
std::string lv2PresetManifestEntries (const std::vector<FactoryPreset>& presets)
{
    std::ostringstream out;
    for (const auto& preset : presets)
        out << "\n<" << lv2PresetUri (preset) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:seeAlso <" << lv2PresetsFileName << "> .\n";
    return out.str();
}
