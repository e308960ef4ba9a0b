/*
 * Turns the hand-written preset JSON into checked FactoryPreset records, or throws
 * PresetSourceError at the first problem found. readFactoryPresets parses the text, checks the
 * top-level shape and the list size, then hands each entry to presetFrom. presetFrom checks the
 * name, description and settings keys, converts each setting with plainValue, sets it on a fresh
 * processor and saves that processor's state. Once every entry is built, expectDistinct refuses
 * names that collide by case or by slug. presetSlug is shared with the format writers for file
 * names and URIs.
 */
#include "FactoryPresets.h"

#include "PluginProcessor.h"

#include <cmath>
#include <set>

namespace
{
// Names become file names and menu entries, descriptions one line of a list.
constexpr int maxNameLength = 32;
constexpr int maxDescriptionLength = 120;
// Checked only after parsing, so an oversized list is parsed in full before it is refused.
constexpr int maxPresets = 64;
// Names are plain ASCII (they become file names everywhere); DEL and above are refused.
constexpr juce::juce_wchar asciiDelete = 127;

// A value in the source must be one the parameter can hold, not one it would round:
// what the file says is what every format loads.
constexpr float stepTolerance = 1.0e-4f;

// The spelling the source uses for the sync switch; plainValue maps on to 1 and off to 0.
const char* const onText = "on";
const char* const offText = "off";

// Every check ends here, so one exception type carries all source errors to the caller of
// readFactoryPresets.
[[noreturn]] void fail (const std::string& message) { throw PresetSourceError (message); }

std::string inQuotes (const std::string& text) { return "\"" + text + "\""; }
std::string inQuotes (const juce::String& text) { return inQuotes (text.toStdString()); }

// Blank or whitespace-only text is refused before parsing, so it is reported as empty rather than
// through the parser's message.
juce::var parseJson (const juce::String& json)
{
    if (json.trim().isEmpty())
        fail ("the file is empty");
    juce::var root;
    const auto result = juce::JSON::parse (json, root);
    if (result.failed())
        fail ("not valid JSON: " + result.getErrorMessage().toStdString());
    return root;
}

// Precondition: object must hold a DynamicObject, since getDynamicObject() is dereferenced without
// a check; each caller tests that first. The allowed keys appear in the message in the set's
// sorted order, e.g. "description, name, settings".
void expectOnlyKeys (const juce::var& object, const std::set<juce::String>& allowed, const std::string& where)
{
    for (const auto& property : object.getDynamicObject()->getProperties())
        if (allowed.count (property.name.toString()) == 0)
        {
            juce::StringArray names;
            for (const auto& name : allowed)
                names.add (name);
            fail (where + ": unknown key " + inQuotes (property.name.toString()) + " (expected " +
                  names.joinIntoString (", ").toStdString() + ")");
        }
}

// A missing key yields a void var, which fails isString just as a number or list does, so absent
// and wrongly typed keys get the same message.
juce::String requiredText (const juce::var& object, const char* key, const std::string& where)
{
    const auto value = object.getProperty (key, {});
    if (!value.isString())
        fail (where + ": \"" + key + "\" must be a text");
    return value.toString();
}

// isLetterOrDigit alone would accept non-ASCII letters; checkedName pairs this with the
// asciiDelete bound.
bool isNameCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == ' ' || c == '-' || c == '\'';
}

std::string checkedName (const juce::String& name, const std::string& where)
{
    // Length counts characters, not bytes; 32 letters pass, 33 fail.
    if (name.isEmpty() || name.length() > maxNameLength)
        fail (where + ": the name must have 1 to " + std::to_string (maxNameLength) + " characters");
    // "Dotted Eighth Pump" passes, while " Pump" or "Dotted  Pump" fail here.
    if (name != name.trim() || name.contains ("  "))
        fail (where + ": the name has leading, trailing or doubled spaces");
    for (auto c : name)
        if (c >= asciiDelete || !isNameCharacter (c))
            fail (where + ": the name may hold only letters, digits, spaces, '-' and \"'\"");
    return name.toStdString();
}

std::string checkedDescription (const juce::String& description, const std::string& where)
{
    if (description.isEmpty() || description.length() > maxDescriptionLength)
        fail (where + ": the description must have 1 to " + std::to_string (maxDescriptionLength) + " characters");
    // Tabs, newlines and other control characters are refused; unlike names, characters above DEL
    // are allowed.
    for (auto c : description)
        if (c < ' ' || c == asciiDelete)
            fail (where + ": the description must be one line of plain text");
    return description.toStdString();
}

std::string rangeText (const juce::NormalisableRange<float>& range)
{
    return juce::String (range.start).toStdString() + ".." + juce::String (range.end).toStdString();
}

// Returns the plain, unnormalised value for one parameter. The sync switch and the synced speed
// are written as text; every other parameter must be a JSON number inside its range and on its
// step grid.
float plainValue (OSKELDAudioProcessor& processor, juce::RangedAudioParameter& parameter, const juce::var& given,
                  const std::string& where)
{
    const auto id = parameter.getParameterID();
    const auto what = where + ": " + inQuotes (id);

    if (id == syncID)
    {
        if (given.isString() && given.toString() == onText)
            return 1.0f;
        if (given.isString() && given.toString() == offText)
            return 0.0f;
        fail (what + " must be \"on\" or \"off\"");
    }

    if (id == speedSyncedID)
    {
        // A division's index in divisionNames is its plain value, so the first name gives 0.
        for (size_t i = 0; i < processor.divisionNames.size(); ++i)
            if (given.isString() && given.toString() == juce::String (processor.divisionNames[i]))
                return static_cast<float> (i);
        fail (what + " must be a division name as the plug-in shows it, \"1/64 T\" to \"1 BAR\"");
    }

    // JSON true/false or a number written in quotes is refused rather than converted.
    if (!(given.isInt() || given.isInt64() || given.isDouble()))
        fail (what + " must be a number");
    const auto number = static_cast<double> (given);
    const auto& range = parameter.getNormalisableRange();
    // NaN is caught by isfinite, since it would pass both range comparisons.
    if (!std::isfinite (number) || number < (double) range.start || number > (double) range.end)
        fail (what + ": " + given.toString().toStdString() + " is out of range " + rangeText (range));

    const auto plain = static_cast<float> (number);
    // With an interval of 0.5, 1.5 snaps to itself and passes, while 1.25 moves by 0.25 and is
    // refused.
    if (std::abs (range.snapToLegalValue (plain) - plain) > stepTolerance)
        fail (what + ": " + given.toString().toStdString() + " is not a whole number of steps of " +
              juce::String (range.interval).toStdString());
    return plain;
}

// getParameters hands out base-class pointers; each must be ranged so its value can be
// range-checked and normalised.
juce::RangedAudioParameter& rangedParameter (juce::AudioProcessorParameter* parameter)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    if (ranged == nullptr)
        fail ("the plug-in has a parameter without a range");
    return *ranged;
}

// A new instance with the values set as a host sets them, then saved: exactly the block
// the plug-in itself would hand a host for these settings.
FactoryPreset presetFrom (const juce::var& entry, const std::string& where)
{
    if (entry.getDynamicObject() == nullptr)
        fail (where + " must be an object with \"name\", \"description\" and \"settings\"");
    expectOnlyKeys (entry, {"name", "description", "settings"}, where);

    FactoryPreset preset;
    preset.name = checkedName (requiredText (entry, "name", where), where);
    // Later messages name the preset by position and name, e.g. preset 3 ("Dotted Eighth Pump").
    const auto named = where + " (" + inQuotes (preset.name) + ")";
    preset.description = checkedDescription (requiredText (entry, "description", named), named);

    const auto settings = entry.getProperty ("settings", {});
    if (settings.getDynamicObject() == nullptr)
        fail (named + ": \"settings\" must be an object of parameter values");

    // A fresh processor for each preset, so no value carries over from an earlier entry.
    OSKELDAudioProcessor processor;
    std::set<juce::String> ids;
    // Walking the processor's parameters rather than the JSON keys puts values in host order and
    // demands one for each parameter; leftover keys are caught by the second expectOnlyKeys.
    for (auto* parameter : processor.getParameters())
    {
        auto& ranged = rangedParameter (parameter);
        const auto id = ranged.getParameterID();
        ids.insert (id);
        if (!settings.hasProperty (id))
            fail (named + ": no value for " + inQuotes (id));
        const auto plain = plainValue (processor, ranged, settings.getProperty (id, {}), named);
        // The value goes in normalised, as a host would send it, so the saved state comes from the
        // processor's own handling of the change.
        ranged.setValueNotifyingHost (ranged.convertTo0to1 (plain));
        preset.values.emplace_back (id.toStdString(), plain);
    }
    expectOnlyKeys (settings, ids, named + ": \"settings\"");

    processor.getStateInformation (preset.state);
    return preset;
}

// Lowercased names catch "Pump" against "pump"; slugs catch names that differ only in separators
// or apostrophes, e.g. "Slow-Pump" and "Slow Pump" both give "slow-pump".
void expectDistinct (const std::vector<FactoryPreset>& presets)
{
    std::set<std::string> names, slugs;
    for (const auto& preset : presets)
    {
        const auto lowerName = juce::String (preset.name).toLowerCase().toStdString();
        if (!names.insert (lowerName).second || !slugs.insert (presetSlug (preset.name)).second)
            fail ("two presets are called " + inQuotes (preset.name) +
                  " (names must differ in more than case and "
                  "punctuation)");
    }
}
} // namespace

std::vector<FactoryPreset> readFactoryPresets (const juce::String& json)
{
    const auto root = parseJson (json);
    if (root.getDynamicObject() == nullptr)
        fail ("the file must hold one object with a \"presets\" list");
    expectOnlyKeys (root, {"presets"}, "the file");

    // getArray gives null for a missing key or a non-list value, so both fail with the size
    // message.
    const auto* list = root.getProperty ("presets", {}).getArray();
    if (list == nullptr || list->isEmpty() || list->size() > maxPresets)
        fail ("\"presets\" must be a list of 1 to " + std::to_string (maxPresets) + " presets");

    std::vector<FactoryPreset> presets;
    for (int i = 0; i < list->size(); ++i)
        presets.push_back (presetFrom (list->getReference (i), "preset " + std::to_string (i + 1)));
    // Runs only after every entry is built, so a problem inside a later preset is reported before
    // a duplicate name.
    expectDistinct (presets);
    return presets;
}

// Keeps ASCII letters and digits in lower case, turns each run of spaces and hyphens into one
// hyphen and drops everything else. A leading separator adds nothing because slug is still empty,
// e.g. "Dotted Eighth - Pump" gives "dotted-eighth-pump".
std::string presetSlug (const std::string& name)
{
    std::string slug;
    for (const auto c : name)
    {
        if (std::isalnum (static_cast<unsigned char> (c)) != 0)
            slug += static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
        else if (c == ' ' || c == '-')
        {
            if (!slug.empty() && slug.back() != '-')
                slug += '-';
        }
    }
    // Strips the hyphen left by a trailing separator, e.g. "Pump -" would otherwise give "pump-".
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}
