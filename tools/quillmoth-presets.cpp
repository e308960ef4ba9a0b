// Makes every format's factory preset files from the one preset source:
//
//   quillmoth-presets SOURCE [--vst3 DIR] [--lv2 DIR] [--header FILE]
//
//   --vst3 DIR     one "<name>.vstpreset" per preset (older .vstpreset files there are removed)
//   --lv2 DIR      the LV2 bundle's data: manifest.ttl, the plug-in's description and presets.ttl
//   --header FILE  a C++ header with each preset's name, description and state block
//
// The whole source is checked before anything is written; a bad source exits 1 with a
// message naming the preset and the problem, and leaves every output as it was.

#include "FactoryPresets.h"
#include "Lv2BundleData.h"
#include "Lv2Ports.h"
#include "Lv2Presets.h"
#include "VstPreset.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <map>
#include <sstream>

namespace
{
constexpr int usageExitCode = 2;

struct Outputs
{
    juce::File vst3Folder, lv2Folder, header;
};

[[noreturn]] void usage (const std::string& problem)
{
    std::cerr << "quillmoth-presets: " << problem << "\n"
              << "usage: quillmoth-presets SOURCE [--vst3 DIR] [--lv2 DIR] [--header FILE]\n";
    std::exit (usageExitCode);
}

// Replaces the file whole or not at all, and leaves it untouched when its content is the same.
void writeFile (const juce::File& file, const void* data, size_t size)
{
    if (!file.getParentDirectory().createDirectory())
        throw std::runtime_error ("cannot create " + file.getParentDirectory().getFullPathName().toStdString());
    if (file.existsAsFile())
    {
        juce::MemoryBlock existing;
        if (file.loadFileAsData (existing) && existing.matches (data, size))
            return;
    }
    juce::TemporaryFile temporary (file);
    if (!temporary.getFile().replaceWithData (data, size) || !temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

void writeText (const juce::File& file, const std::string& text) { writeFile (file, text.data(), text.size()); }

void writeVst3Presets (const std::vector<FactoryPreset>& presets, const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& preset : presets)
        files[juce::String (preset.name) + ".vstpreset"] = vstPresetFile (vst3ComponentState (preset.state));

    // A renamed preset must not leave its old file behind to be installed.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        if (files.count (old.getFileName()) == 0)
            old.deleteFile();
    for (const auto& [name, data] : files)
        writeFile (folder.getChildFile (name), data.getData(), data.getSize());
}

void writeLv2Data (const std::vector<FactoryPreset>& presets, const juce::File& folder)
{
    const Lv2Maker maker{QUILLMOTH_COMPANY_NAME, QUILLMOTH_COMPANY_WEBSITE, QUILLMOTH_COMPANY_EMAIL,
                         QUILLMOTH_LV2_LICENCE};
    writeText (folder.getChildFile (lv2bundle::manifest), lv2ManifestTurtle (presets));
    writeText (folder.getChildFile (lv2bundle::pluginData), lv2PluginTurtle (maker));
    writeText (folder.getChildFile (lv2PresetsFileName), lv2PresetsTurtle (presets));
}

// A C++ string literal holding exactly these bytes.
std::string cppLiteral (const char* data, size_t size)
{
    std::ostringstream out;
    out << '"';
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = static_cast<unsigned char> (data[i]);
        if (c == '"' || c == '\\')
            out << '\\' << c;
        else if (c < ' ' || c >= 127)
            out << '\\' << static_cast<char> ('0' + (c >> 6)) << static_cast<char> ('0' + ((c >> 3) & 7))
                << static_cast<char> ('0' + (c & 7));
        else
            out << c;
    }
    out << '"';
    return out.str();
}

std::string cppLiteral (const std::string& text) { return cppLiteral (text.data(), text.size()); }

std::string headerText (const std::vector<FactoryPreset>& presets)
{
    std::ostringstream out;
    out << "// Made by quillmoth-presets from presets/factory-presets.json at build time: edit that file.\n"
        << "#pragma once\n\n"
        << "#include <cstddef>\n\n"
        << "struct FactoryPresetData\n{\n"
        << "    const char* name;\n    const char* description;\n"
        << "    const char* state; // the plug-in's state block\n    std::size_t stateSize;\n};\n\n"
        << "inline constexpr FactoryPresetData factoryPresetData[] = {\n";
    for (const auto& preset : presets)
        out << "    {" << cppLiteral (preset.name) << ",\n     " << cppLiteral (preset.description) << ",\n     "
            << cppLiteral (static_cast<const char*> (preset.state.getData()), preset.state.getSize()) << ",\n     "
            << preset.state.getSize() << "},\n";
    out << "};\n";
    return out.str();
}

Outputs parseArguments (int argc, char* argv[], juce::File& source)
{
    Outputs outputs;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto value = [&]
        {
            if (i + 1 >= argc)
                usage (argument + " needs a value");
            return juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        };
        if (argument == "--vst3")
            outputs.vst3Folder = value();
        else if (argument == "--lv2")
            outputs.lv2Folder = value();
        else if (argument == "--header")
            outputs.header = value();
        else if (argument.rfind ("--", 0) == 0 || source != juce::File())
            usage ("unexpected argument '" + argument + "'");
        else
            source = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    }
    if (source == juce::File())
        usage ("no preset source given");
    return outputs;
}

std::vector<FactoryPreset> readSource (const juce::File& source)
{
    if (!source.existsAsFile())
        throw PresetSourceError ("no such file");
    return readFactoryPresets (source.loadFileAsString());
}
} // namespace

int main (int argc, char* argv[])
{
    juce::File source;
    const auto outputs = parseArguments (argc, argv, source);

    // The processor's parameter tree expects a message manager, as in a host.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    try
    {
        const auto presets = readSource (source);
        if (outputs.vst3Folder != juce::File())
            writeVst3Presets (presets, outputs.vst3Folder);
        if (outputs.lv2Folder != juce::File())
            writeLv2Data (presets, outputs.lv2Folder);
        if (outputs.header != juce::File())
            writeText (outputs.header, headerText (presets));
        return 0;
    }
    catch (const PresetSourceError& error)
    {
        std::cerr << "quillmoth-presets: " << source.getFullPathName() << ": " << error.what() << "\n";
    }
    catch (const std::exception& error)
    {
        std::cerr << "quillmoth-presets: " << error.what() << "\n";
    }
    return 1;
}
