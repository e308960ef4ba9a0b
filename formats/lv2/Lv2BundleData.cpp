/*
 * Builds the Turtle text of the LV2 bundle: lv2PluginTurtle writes the plug-in's data file and
 * lv2ManifestTurtle writes the manifest that points hosts at the binaries, that data file and the
 * presets. In the data file the parameter ports come first, one per parameterTable entry at
 * lv2port::firstParameter + i. writeFixedPorts then appends the bypass, audio and atom ports, and
 * the single " ." that closes the plug-in statement follows them. Port groups and the UI come
 * after that as separate statements. Every subject URI is derived from QUILLMOTH_LV2_URI, so both
 * files name the same resources.
 */
#include "Lv2BundleData.h"

#include "Lv2Ports.h"
#include "Lv2Presets.h"

#include <cctype>
#include <sstream>

namespace
{
// The UI and both port groups append suffixes to this one URI, so a different build URI moves all
// four subjects together in both files.
const std::string pluginUri = QUILLMOTH_LV2_URI;
const std::string uiUri = pluginUri + lv2bundle::uiSuffix;
// The stereo pairs, so that hosts see one stereo input and one stereo output.
const std::string inputGroupUri = pluginUri + ":in";
const std::string outputGroupUri = pluginUri + ":out";

// The rdf prefix is not in this list, and lv2PluginTurtle adds it itself because the enumeration
// scale points use rdf:value.
const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                             "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

const char* const pluginComment =
    "A stereo flanger with the character of a tape-and-bucket-brigade flanger: a swept delay with feedback "
    "behind an optional pre-delay, a free-running or tempo-synced LFO with a stereo width control, a "
    "saturating colour stage and a wet/dry mix.";

// The three parts stay as text, so the digits reach the Turtle output exactly as they appear in
// QUILLMOTH_VERSION.
struct Version
{
    std::string major, minor, micro;
};

// Splits at the first two dots and assumes the version has three dotted parts; for example,
// "1.4.2" gives "1", "4" and "2". Only the minor and micro parts are written out.
Version releaseVersion()
{
    const std::string text = QUILLMOTH_VERSION;
    const auto firstDot = text.find ('.');
    const auto secondDot = text.find ('.', firstDot + 1);
    return {text.substr (0, firstDot), text.substr (firstDot + 1, secondDot - firstDot - 1),
            text.substr (secondDot + 1)};
}

// Ardour keys a port's scale points by label in a natural order that compares a number at the
// end of the shorter label only as a number, so it takes "1/8" and "1/8 T" for the same key and its
// controls offer only some of the divisions. A space after a label that ends in a digit keeps every
// label apart there and looks the same everywhere.
std::string scalePointLabel (const std::string& name)
{
    // The character is cast to unsigned char before std::isdigit because a negative char value is
    // undefined there. For example, "1/8" becomes "1/8 " and "1/8 T" stays as it is.
    const bool endsInDigit = !name.empty() && std::isdigit (static_cast<unsigned char> (name.back()));
    return endsInDigit ? name + " " : name;
}

// Writes one port node with no separator before or after it, so the caller places " , " between
// nodes. Each optional property starts with " ;\n", which keeps the last property written free of
// a trailing semicolon.
void writeParameterPort (std::ostream& out, std::uint32_t index, const ParameterSpec& spec)
{
    out << "[\n"
        << "\t\ta lv2:InputPort, lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << turtleString (spec.id) << " ;\n"
        << "\t\tlv2:name " << turtleString (spec.name) << " ;\n"
        << "\t\trdfs:comment " << turtleString (spec.comment) << " ;\n"
        << "\t\tlv2:default " << turtleDecimal (spec.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << turtleDecimal (spec.minimum) << " ;\n"
        << "\t\tlv2:maximum " << turtleDecimal (spec.maximum);
    // A null result means the unit has no LV2 name, and the port then carries no units:unit.
    if (const auto* unit = lv2UnitName (spec.unit))
        out << " ;\n\t\tunits:unit units:" << unit;
    if (spec.kind == ParameterKind::toggle)
        out << " ;\n\t\tlv2:portProperty lv2:toggled";
    // The scale points follow tempoDivisionNames order, so the i-th name gets the value i. The
    // port's range and the processor's division index must use that same numbering.
    if (spec.kind == ParameterKind::enumeration)
    {
        out << " ;\n\t\tlv2:portProperty lv2:integer, lv2:enumeration ;\n\t\tlv2:scalePoint";
        for (size_t i = 0; i < tempoDivisionNames.size(); ++i)
            out << (i == 0 ? " [ " : " , [ ") << "rdfs:label " << turtleString (scalePointLabel (tempoDivisionNames[i]))
                << " ; rdf:value " << turtleDecimal (static_cast<float> (i)) << " ]";
    }
    out << "\n\t]";
}

// Every node here begins with " , ", so it assumes at least one parameter port has already been
// written to the lv2:port list.
void writeFixedPorts (std::ostream& out)
{
    out << " , [\n"
        << "\t\ta lv2:InputPort, lv2:ControlPort ;\n"
        << "\t\tlv2:index " << lv2port::enabled << " ;\n"
        << "\t\tlv2:symbol \"enabled\" ;\n"
        << "\t\tlv2:name \"Enabled\" ;\n"
        << "\t\trdfs:comment \"On: the flanger works. Off: the input passes through unchanged (bypass).\" ;\n"
        << "\t\tlv2:designation lv2:enabled ;\n"
        << "\t\tlv2:portProperty lv2:toggled ;\n"
        << "\t\tlv2:default 1 ;\n"
        << "\t\tlv2:minimum 0 ;\n"
        << "\t\tlv2:maximum 1\n"
        << "\t]";

    // The group field is a reference to the namespace-scope URI strings, which outlive this local
    // array.
    const struct
    {
        std::uint32_t index;
        const char* direction;
        const char* symbol;
        const char* name;
        const std::string& group;
        const char* side;
    } audio[] = {{lv2port::inLeft, "lv2:InputPort", "in_l", "Left In", inputGroupUri, "pg:left"},
                 {lv2port::inRight, "lv2:InputPort", "in_r", "Right In", inputGroupUri, "pg:right"},
                 {lv2port::outLeft, "lv2:OutputPort", "out_l", "Left Out", outputGroupUri, "pg:left"},
                 {lv2port::outRight, "lv2:OutputPort", "out_r", "Right Out", outputGroupUri, "pg:right"}};
    for (const auto& port : audio)
        out << " , [\n"
            << "\t\ta " << port.direction << ", lv2:AudioPort ;\n"
            << "\t\tlv2:index " << port.index << " ;\n"
            << "\t\tlv2:symbol \"" << port.symbol << "\" ;\n"
            << "\t\tlv2:name \"" << port.name << "\" ;\n"
            << "\t\tpg:group <" << port.group << "> ;\n"
            << "\t\tlv2:designation " << port.side << "\n"
            << "\t]";

    // lv2:connectionOptional lets a host leave the tempo input unconnected; the comment written
    // into the port gives the 120 bpm fallback.
    out << " , [\n"
        << "\t\ta lv2:InputPort, atom:AtomPort ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n"
        << "\t\tatom:supports time:Position ;\n"
        << "\t\tlv2:designation lv2:control ;\n"
        << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
        << "\t\tlv2:index " << lv2port::control << " ;\n"
        << "\t\tlv2:symbol \"control\" ;\n"
        << "\t\tlv2:name \"Control\" ;\n"
        << "\t\trdfs:comment \"The host's tempo (time:Position); without it Sync follows 120 bpm.\"\n"
        << "\t]";
}

// Written after the plug-in statement's closing " .", as statements of their own, so the pg:group
// references in the audio ports resolve to them.
void writePortGroups (std::ostream& out)
{
    out << "\n<" << inputGroupUri << ">\n"
        << "\ta pg:InputGroup, pg:StereoGroup ;\n"
        << "\tlv2:symbol \"in\" ;\n"
        << "\trdfs:label \"Input\" .\n"
        << "\n<" << outputGroupUri << ">\n"
        << "\ta pg:OutputGroup, pg:StereoGroup ;\n"
        << "\tlv2:symbol \"out\" ;\n"
        << "\trdfs:label \"Output\" .\n";
}

// Asks the host to send the UI every parameter port's value as a float. The port indices use the
// same lv2port::firstParameter + i formula as lv2PluginTurtle, so the two loops must change
// together.
void writeUi (std::ostream& out)
{
    out << "\n<" << uiUri << ">\n"
        << "\ta ui:X11UI ;\n"
        << "\tui:binary <" << lv2bundle::uiBinary << "> ;\n"
        << "\tlv2:optionalFeature ui:parent, ui:resize, ui:idleInterface ;\n"
        << "\tlv2:extensionData ui:idleInterface, ui:resize ;\n"
        << "\tui:portNotification";
    for (std::uint32_t i = 0; i < numParameters; ++i)
        out << (i == 0 ? " [\n" : " , [\n") << "\t\tui:plugin <" << pluginUri << "> ;\n"
            << "\t\tui:portIndex " << lv2port::firstParameter + i << " ;\n"
            << "\t\tui:protocol ui:floatProtocol\n\t]";
    out << " .\n";
}
} // namespace

// The maker's name goes through turtleString, but its licence, homepage and email are placed
// inside angle brackets as given. The plug-in statement ends only after writeFixedPorts, which is
// why the " ." follows that call.
std::string lv2PluginTurtle (const Lv2Maker& maker)
{
    const auto version = releaseVersion();
    std::ostringstream out;
    out << prefixes << "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n"
        << "<" << pluginUri << ">\n"
        << "\ta lv2:Plugin, lv2:FlangerPlugin, doap:Project ;\n"
        << "\tdoap:name \"Quillmoth Analog Flanger\" ;\n"
        << "\trdfs:comment " << turtleString (pluginComment) << " ;\n"
        << "\tdoap:license <" << maker.licence << "> ;\n"
        << "\tdoap:maintainer [\n"
        << "\t\ta foaf:Organization ;\n"
        << "\t\tfoaf:name " << turtleString (maker.name) << " ;\n"
        << "\t\tfoaf:homepage <" << maker.homepage << "> ;\n"
        << "\t\tfoaf:mbox <" << maker.email << ">\n"
        << "\t] ;\n"
        << "\tdoap:release [ doap:revision " << turtleString (QUILLMOTH_VERSION) << " ] ;\n"
        << "\tlv2:minorVersion " << version.minor << " ;\n"
        << "\tlv2:microVersion " << version.micro << " ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable, urid:map ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\tui:ui <" << uiUri << "> ;\n"
        << "\tpg:mainInput <" << inputGroupUri << "> ;\n"
        << "\tpg:mainOutput <" << outputGroupUri << "> ;\n"
        << "\tlv2:port ";
    // The separator is written before every port except the first, so the list has no leading
    // comma; writeFixedPorts carries on from the last parameter port.
    for (std::uint32_t i = 0; i < numParameters; ++i)
    {
        if (i > 0)
            out << " , ";
        writeParameterPort (out, lv2port::firstParameter + i, parameterTable[i]);
    }
    writeFixedPorts (out);
    out << " .\n";
    writePortGroups (out);
    writeUi (out);
    return out.str();
}

// Both the plug-in and the UI point rdfs:seeAlso at the same data file, which holds both
// descriptions, and the preset entries are appended after them.
std::string lv2ManifestTurtle (const std::vector<FactoryPreset>& presets)
{
    std::ostringstream out;
    out << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << pluginUri << ">\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:binary <" << lv2bundle::pluginBinary << "> ;\n"
        << "\trdfs:seeAlso <" << lv2bundle::pluginData << "> .\n\n"
        << "<" << uiUri << ">\n"
        << "\ta ui:X11UI ;\n"
        << "\tui:binary <" << lv2bundle::uiBinary << "> ;\n"
        << "\trdfs:seeAlso <" << lv2bundle::pluginData << "> .\n"
        << lv2PresetManifestEntries (presets);
    return out.str();
}
