/*
 * Turns the renderer's command line into a RenderOptions through CLI11. addOptions registers IN,
 * OUT and every option with a handler that checks its text and writes into the RenderOptions it
 * captured by reference, so a malformed value throws UsageError from inside the parse.
 * parseRenderOptions then turns help and version into text to print, refuses the words CLI11 was
 * told to let through, answers --list-presets, and only at the end requires both file names.
 * parseNumber is shared with the parameter code so every numeric value follows the same
 * whole-text, finite-only rule.
 */
#include "RenderOptions.h"

#include "RenderParameters.h"
#include "RenderPresets.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

std::optional<double> parseNumber (const std::string& text)
{
    // strtod skips leading whitespace by itself, so " 5" would pass without this check; trailing
    // whitespace is caught by the end-pointer test below.
    if (text.empty() || std::isspace (static_cast<unsigned char> (text.front())) != 0)
        return std::nullopt;

    // Cleared first so that an ERANGE left by an earlier call is not read as this one's.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    // "5x" stops at 'x' and is refused; "1e999" overflows and sets ERANGE, as does an underflow
    // such as "1e-400"; strtod accepts "inf" and "nan", which isfinite refuses.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite (value))
        return std::nullopt;
    return value;
}

std::string versionText() { return "quillmoth-render (" JucePlugin_Name ") " JucePlugin_VersionString "\n"; }

namespace
{
[[noreturn]] void usageError (const std::string& message) { throw UsageError (message); }

std::string lowerCase (std::string text)
{
    for (auto& c : text)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return text;
}

// Bounds are inclusive, and the range in messages shows them cut to whole numbers, so --bpm reads
// "1..999".
double numberInRange (const std::string& option, const std::string& text, double low, double high)
{
    const auto range =
        std::to_string (static_cast<long long> (low)) + ".." + std::to_string (static_cast<long long> (high));
    const auto value = parseNumber (text);
    if (!value)
        usageError (option + ": '" + text + "' is not a number (range " + range + ")");
    if (*value < low || *value > high)
        usageError (option + ": " + text + " is out of range " + range);
    return *value;
}

int blockSizeNamed (const std::string& text)
{
    // Range is checked before wholeness: "2.5" passes the range and fails the floor test, while
    // "1e3" is accepted as 1000. The range bound keeps the int cast below in range.
    const auto size = numberInRange ("--block", text, 1, maxBlockSize);
    if (size != std::floor (size))
        usageError ("--block: '" + text + "' is not a whole number (range 1.." + std::to_string (maxBlockSize) + ")");
    return static_cast<int> (size);
}

OutputFormat formatNamed (const std::string& text)
{
    // Matched ignoring case, so "WAV" and "Aif" both work; --bits below matches exactly apart from
    // "32F".
    const auto name = lowerCase (text);
    if (name == "wav")
        return OutputFormat::wav;
    if (name == "aiff" || name == "aif")
        return OutputFormat::aiff;
    if (name == "flac")
        return OutputFormat::flac;
    usageError ("--format: '" + text + "' is not one of wav, aiff, flac");
}

SampleFormat bitsNamed (const std::string& text)
{
    if (text == "16")
        return SampleFormat::int16;
    if (text == "24")
        return SampleFormat::int24;
    if (text == "32f" || text == "32F")
        return SampleFormat::float32;
    usageError ("--bits: '" + text + "' is not one of 16, 24, 32f");
}

std::pair<std::string, std::string> settingNamed (const std::string& text)
{
    // Split at the first '=', so a value may itself hold '='; "mix=" keeps an empty value, while
    // "=5" is refused for its empty ID. Only the split is checked here.
    const auto equals = text.find ('=');
    if (equals == std::string::npos || equals == 0)
        usageError ("--set: expected ID=VALUE, got '" + text + "'");
    return {text.substr (0, equals), text.substr (equals + 1)};
}

// An option that takes one value; given twice, the last one counts.
template <typename Handler>
CLI::Option* addValueOption (CLI::App& app, const std::string& name, const std::string& valueName,
                             const std::string& description, Handler&& handler)
{
    // Each handler runs with the single value that survives, so a repeated option is checked once,
    // on its last value.
    return app.add_option_function<std::string> (name, std::forward<Handler> (handler), description)
        ->type_name (valueName)
        ->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
}

void addOptions (CLI::App& app, RenderOptions& options)
{
    // Both are positional and filled in command-line order; the empty type name keeps a value
    // placeholder out of the help.
    app.add_option ("IN", options.inputPath, "WAV, AIFF or FLAC file, mono or stereo")->type_name ("");
    app.add_option ("OUT", options.outputPath, "stereo, at IN's sample rate; its extension names the format")
        ->type_name ("");

    // allow_extra_args(false) makes each --set take exactly one word, so the file names after it
    // are not swallowed; the texts arrive in command-line order and keep that order in
    // options.settings.
    app.add_option_function<std::vector<std::string>> (
           "--set",
           [&options] (const std::vector<std::string>& texts)
           {
               for (const auto& text : texts)
                   options.settings.push_back (settingNamed (text));
           },
           "set a parameter to a plain value (see below); repeatable,\napplied in order after --preset and --state")
        ->type_name ("ID=VALUE")
        ->allow_extra_args (false);
    app.add_option_function<std::vector<std::string>> (
           "--automate",
           [&options] (const std::vector<std::string>& texts)
           {
               for (const auto& text : texts)
                   options.automations.push_back (parseAutomationText (text));
           },
           "move a parameter over time: VALUE at TIME seconds, linear\nbetween points (sync and speedSynced step), the "
           "first\n"
           "value before the first point, the last after the last;\nrepeatable, one per parameter; overrides --set")
        ->type_name ("ID=TIME:VALUE,...")
        ->allow_extra_args (false);
    addValueOption (app, "--automation-timing", "T",
                    "points (default): a block is split at every automation point\nand each part starts with the "
                    "values at its first sample, as\nArdour does for LV2; block-end: each block gets the values\n"
                    "at its end, as Ardour's VST3 automation reaches the plug-in",
                    [&options] (const std::string& text) { options.automationTiming = automationTimingNamed (text); });
    addValueOption (app, "--preset", "NAME",
                    "start from a factory preset (see --list-presets); --state\nand --set apply after it",
                    [&options] (const std::string& name)
                    {
                        // Only the name is stored; the preset is looked up here just so a bad name
                        // fails while parsing.
                        factoryPresetState (name); // an unknown name is a usage error
                        options.presetName = name;
                    });
    addValueOption (app, "--state", "FILE", "load a state saved by the plug-in, or a VST3 preset\n(.vstpreset)",
                    [&options] (const std::string& path) { options.statePath = path; });
    addValueOption (app, "--save-state", "FILE", "write the plug-in state after all --set",
                    [&options] (const std::string& path) { options.saveStatePath = path; });
    addValueOption (app, "--block", "N",
                    "samples per processing block, 1.." + std::to_string (maxBlockSize) + " (default 512)",
                    [&options] (const std::string& text) { options.blockSize = blockSizeNamed (text); });
    addValueOption (app, "--bpm", "X", "tempo the host reports, 1..999 (default: none; the plug-in\nthen assumes 120)",
                    [&options] (const std::string& text)
                    { options.bpm = numberInRange ("--bpm", text, minBpm, maxBpm); });
    addValueOption (app, "--tail", "SECONDS",
                    "render this much silence after IN so the feedback rings out,\n0.." +
                        std::to_string (static_cast<int> (maxTailSeconds)) + " (default 0)",
                    [&options] (const std::string& text)
                    { options.tailSeconds = numberInRange ("--tail", text, 0.0, maxTailSeconds); });
    addValueOption (app, "--format", "F", "wav, aiff or flac (default: from OUT's extension)",
                    [&options] (const std::string& text) { options.format = formatNamed (text); });
    addValueOption (app, "--bits", "B", "16, 24 or 32f (32-bit float, WAV only) (default 24)",
                    [&options] (const std::string& text) { options.sampleFormat = bitsNamed (text); });
    // A flag takes no value; it only sets options.force to true.
    app.add_flag ("-f,--force", options.force, "overwrite OUT and the --save-state file if they exist");
}

// What CLI11 left over: an option it does not know, or a third file name. Everything
// after "--" is a file name, and CLI11 keeps the "--" itself among the leftovers.
void refuseLeftovers (const std::vector<std::string>& leftovers)
{
    // Only words before "--" can be options. Any word longer than one character that starts with
    // '-' counts, and "--foo=1" is reported as "--foo"; a lone "-" falls to the loop as an
    // unexpected argument. With "a.wav b.wav -- -c.wav", the leftover "-c.wav" is reported as an
    // unexpected argument.
    const std::string endOfOptions = "--";
    const auto separator = std::find (leftovers.begin(), leftovers.end(), endOfOptions);
    const auto option = std::find_if (leftovers.begin(), separator,
                                      [] (const std::string& word) { return word.size() > 1 && word[0] == '-'; });
    if (option != separator)
        usageError ("unknown option '" + option->substr (0, option->find ('=')) + "' (see --help)");
    for (const auto& word : leftovers)
        if (word != endOfOptions)
            usageError ("unexpected argument '" + word + "'");
}
} // namespace

RenderOptions parseRenderOptions (const std::vector<std::string>& arguments)
{
    RenderOptions options;
    CLI::App app{"Runs an audio file through " JucePlugin_Name " and writes the result.", "quillmoth-render"};
    // Help and version are reported by CLI11 as exceptions, caught below and turned into
    // textToPrint.
    app.set_help_flag ("-h,--help", "show this text and exit");
    app.set_version_flag ("--version", versionText(), "show the program's name and version and exit");
    app.footer (parameterHelpText);
    // Width of the option column in the help, so the option list lines up.
    app.get_formatter()->column_width (22);
    // Unknown options and extra words are kept for refuseLeftovers instead of failing inside
    // CLI11, so the message names the word and points at --help.
    app.allow_extras();
    addOptions (app, options);
    // Kept out of RenderOptions because it is answered here: the preset list becomes textToPrint.
    bool listPresets = false;
    app.add_flag ("--list-presets", listPresets, "list the factory presets and what they do, and exit");

    try
    {
        // CLI11 takes the arguments last first.
        app.parse (std::vector<std::string> (arguments.rbegin(), arguments.rend()));
    }
    catch (const CLI::CallForVersion&)
    {
        // Returns before leftovers and file names are checked, so "--version" alone succeeds.
        options.textToPrint = versionText();
        return options;
    }
    catch (const CLI::CallForHelp&)
    {
        options.textToPrint = app.help();
        return options;
    }
    catch (const CLI::ParseError& error)
    {
        // Every other CLI11 error becomes a UsageError so it exits with usageErrorExitCode.
        usageError (std::string (error.what()) + " (see --help)");
    }

    // Leftovers are refused before --list-presets is answered, so "--list-presets --bogus" is an
    // error.
    refuseLeftovers (app.remaining());
    if (listPresets)
    {
        options.textToPrint = factoryPresetList();
        return options;
    }
    // Checked last, so the print-only requests above never need IN or OUT.
    if (options.inputPath.empty() || options.outputPath.empty())
        usageError ("expected an input and an output file (see --help)");
    return options;
}
