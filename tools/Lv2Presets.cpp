#include "Lv2Presets.h"

#include <sstream>

namespace
{
const std::string pluginUri = JucePlugin_LV2URI;

// The property the LV2 build stores its state under (":StateString" after the plug-in's URI).
const std::string stateProperty = pluginUri + ":StateString";

const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

// A Turtle string literal.
std::string literal (const std::string& text)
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
} // namespace

std::string lv2PresetUri (const FactoryPreset& preset) { return pluginUri + ":preset:" + presetSlug (preset.name); }

std::string lv2PresetsTurtle (const std::vector<FactoryPreset>& presets)
{
    std::ostringstream out;
    out << prefixes << "\n"
        << "<" << stateProperty << ">\n"
        << "\ta rdf:Property ;\n"
        << "\trdfs:label \"Settings\" ;\n"
        << "\trdfs:comment \"Every setting of the flanger, as the plug-in saves them.\" .\n";
    for (const auto& preset : presets)
        out << "\n<" << lv2PresetUri (preset) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << literal (preset.name) << " ;\n"
            << "\trdfs:comment " << literal (preset.description) << " ;\n"
            << "\tstate:state [\n"
            << "\t\t<" << stateProperty << "> " << literal (preset.state.toBase64Encoding().toStdString()) << "\n"
            << "\t] .\n";
    return out.str();
}

std::string lv2ManifestEntries (const std::vector<FactoryPreset>& presets)
{
    std::ostringstream out;
    out << "# Factory presets\n";
    for (const auto& preset : presets)
        out << "\n<" << lv2PresetUri (preset) << ">\n"
            << "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
            << "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" << pluginUri << "> ;\n"
            << "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <" << lv2PresetsFileName << "> .\n";
    return out.str();
}
