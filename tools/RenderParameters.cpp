/*
 * Links the command line to the processor's parameters. describeParameters reads each ranged
 * parameter's ID, range and default from the processor and its unit and comment from the parameter
 * table; parameterHelpText builds a processor of its own and prints those rows as the --help
 * footer. parsePlainValue checks a value's text against the named parameter (sync by on/off words,
 * speedSynced by division name or index, the rest as numbers within their range) and returns a
 * plain value, which applyPlainValue converts to the 0..1 form before setting it. formatPlainValue
 * turns a plain value back into the same words.
 */
#include "RenderParameters.h"

#include "ParameterTable.h"
#include "RenderOptions.h"

#include <cctype>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace
{
// The unit column of the help and of range messages: a toggle and a division have
// words instead of a unit.
std::string unitLabel (const ParameterSpec& spec)
{
    // Continuous parameters leave the switch and use the table's unit symbol.
    switch (spec.kind)
    {
    case ParameterKind::toggle:
        return "on/off";
    case ParameterKind::enumeration:
        return "division";
    case ParameterKind::continuous:
        break;
    }
    return unitSymbol (spec.unit);
}

const ParameterSpec* textFor (const juce::String& id) { return findParameterSpec (id.toStdString()); }

// IDs in the processor's parameter order, comma-separated; parameters that are not ranged are left
// out.
std::string validIds (OSKELDAudioProcessor& processor)
{
    std::string list;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            list += (list.empty() ? "" : ", ") + ranged->getParameterID().toStdString();
    return list;
}

// Messages name "--set" unless the caller passes its own option.
juce::RangedAudioParameter& findParameter (OSKELDAudioProcessor& processor, const std::string& id,
                                           const std::string& option = "--set")
{
    if (auto* parameter = processor.parameterTree.getParameter (juce::String (id)))
        return *parameter;
    throw UsageError (option + ": unknown parameter '" + id + "'; valid ids: " + validIds (processor));
}

// The stream's default precision of six significant digits prints 0.2f as "0.2", not with the
// float's extra digits.
std::string number (float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string lowerCase (std::string text)
{
    for (auto& c : text)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return text;
}
} // namespace

std::vector<ParameterInfo> describeParameters (OSKELDAudioProcessor& processor)
{
    std::vector<ParameterInfo> result;
    for (auto* parameter : processor.getParameters())
    {
        // A debug build stops on a parameter that is not ranged or has no table entry; a release
        // build skips the first and gives the second an empty unit and description.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        jassert (ranged != nullptr);
        if (ranged == nullptr)
            continue;

        const auto* text = textFor (ranged->getParameterID());
        jassert (text != nullptr);
        const auto& range = ranged->getNormalisableRange();
        // The default is stored normalised, so it is converted back to the plain range shown
        // beside it.
        result.push_back ({ranged, ranged->getParameterID().toStdString(), text != nullptr ? unitLabel (*text) : "",
                           text != nullptr ? text->comment : "", range.start, range.end,
                           ranged->convertFrom0to1 (ranged->getDefaultValue())});
    }
    return result;
}

float parsePlainValue (OSKELDAudioProcessor& processor, const std::string& id, const std::string& text,
                       const std::string& option)
{
    auto& parameter = findParameter (processor, id, option);
    const auto& range = parameter.getNormalisableRange();
    const auto prefix = option + " " + id + ": ";

    // Words are matched ignoring case and map to the plain values 1 and 0.
    if (juce::String (id) == syncID)
    {
        const auto word = lowerCase (text);
        if (word == "on" || word == "true" || word == "1")
            return 1.0f;
        if (word == "off" || word == "false" || word == "0")
            return 0.0f;
        throw UsageError (prefix + "'" + text + "' is not one of on, off, true, false, 1, 0");
    }

    if (juce::String (id) == speedSyncedID)
    {
        // Names are matched exactly as the plug-in shows them, apart from case ("1 bar").
        for (size_t i = 0; i < processor.divisionNames.size(); ++i)
            if (juce::String (processor.divisionNames[i]).equalsIgnoreCase (juce::String (text)))
                return static_cast<float> (i);

        const auto index = parseNumber (text);
        const auto last = static_cast<double> (processor.divisionNames.size() - 1);
        const auto indices = "0.." + number (static_cast<float> (last));
        // The index must be whole: "2.5" is refused, while "1e1" is read as 10.
        if (!index || *index != std::floor (*index))
            throw UsageError (prefix + "'" + text + "' is neither a division (\"1/64 T\" .. \"1 BAR\") nor an index " +
                              indices);
        if (*index < 0.0 || *index > last)
            throw UsageError (prefix + text + " is out of range " + indices);
        return static_cast<float> (*index);
    }

    const auto* info = textFor (parameter.getParameterID());
    const auto rangeText =
        number (range.start) + ".." + number (range.end) + (info != nullptr ? " " + unitLabel (*info) : std::string());
    const auto value = parseNumber (text);
    if (!value)
        throw UsageError (prefix + "'" + text + "' is not a number (range " + rangeText + ")");

    // Compared as the parameter stores it: 0.2 as a double lies just below 0.2f.
    const auto plain = static_cast<float> (*value);
    // Both ends of the range are allowed.
    if (plain < range.start || plain > range.end)
        throw UsageError (prefix + text + " is out of range " + rangeText);
    return plain;
}

void applyPlainValue (OSKELDAudioProcessor& processor, const std::string& id, float plainValue)
{
    auto& parameter = findParameter (processor, id);
    // The plain value is mapped into the parameter's 0..1 range, which setValueNotifyingHost
    // expects.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

std::string formatPlainValue (OSKELDAudioProcessor& processor, const std::string& id, float plainValue)
{
    if (juce::String (id) == syncID)
        return plainValue >= 0.5f ? "on" : "off";
    if (juce::String (id) == speedSyncedID)
        return processor.divisionTextFromValue (plainValue).toStdString();
    return number (plainValue);
}

std::string parameterHelpText()
{
    // A whole processor is built just to read its parameters and division names.
    OSKELDAudioProcessor processor;
    std::ostringstream text;
    text << "Parameters:\n"
         << "  " << std::left << std::setw (13) << "ID" << std::setw (11) << "RANGE" << std::setw (9) << "DEFAULT"
         << std::setw (10) << "UNIT"
         << "EFFECT\n";
    for (const auto& info : describeParameters (processor))
    {
        // Divisions are listed below by name, so their range shows the indices.
        const auto range = info.id == syncID.toStdString() ? std::string ("off/on")
                                                           : number (info.minimum) + ".." + number (info.maximum);
        // setw only pads the next item, so it is repeated for each column, while std::left stays
        // set; a value wider than its column pushes the rest of the row along.
        text << "  " << std::setw (13) << info.id << std::setw (11) << range << std::setw (9)
             << formatPlainValue (processor, info.id, info.defaultValue) << std::setw (10) << info.unit
             << info.description << '\n';
    }

    text << "\n"
            "sync takes on, off, true, false, 1 or 0. speedSynced takes a division name or its\n"
            "index 0.."
         << processor.divisionNames.size() - 1 << ":";
    for (size_t i = 0; i < processor.divisionNames.size(); ++i)
        text << (i % 7 == 0 ? "\n   " : "") << " " << i << "=\"" << processor.divisionNames[i] << '"';
    text << "\n"
            "\n"
            "Exit status: 0 done (also when IN is shorter than its header claims: what it\n"
            "holds is rendered, with a warning); 1 error (unreadable or damaged input, a file\n"
            "that cannot be written); 2 bad command line (unknown option or parameter, a\n"
            "value that is not a number or outside its range); 128 + signal when stopped\n"
            "(130 for Ctrl-C). Nothing is written unless the whole render succeeds.";
    return text.str();
}

// The --automate help says these two step between points rather than move linearly.
bool isSteppedParameter (const std::string& id)
{
    const juce::String name (id);
    return name == syncID || name == speedSyncedID;
}
