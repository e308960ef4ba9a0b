#include "RenderOptions.h"

#include "RenderPresets.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

std::optional<double> parseNumber (const std::string& text)
{
    if (text.empty() || std::isspace (static_cast<unsigned char> (text.front())) != 0)
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite (value))
        return std::nullopt;
    return value;
}

namespace
{
[[noreturn]] void usageError (const std::string& message) { throw RenderError (message, usageErrorExitCode); }

std::string lowerCase (std::string text)
{
    for (auto& c : text)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return text;
}

double numberInRange (const std::string& option, const std::string& text, double low, double high)
{
    const auto value = parseNumber (text);
    if (!value)
        usageError (option + ": '" + text + "' is not a number");
    if (*value < low || *value > high)
        usageError (option + ": " + text + " is out of range " + std::to_string (static_cast<long long> (low)) + ".." +
                    std::to_string (static_cast<long long> (high)));
    return *value;
}

OutputFormat formatNamed (const std::string& text)
{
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
} // namespace

RenderOptions parseRenderOptions (const std::vector<std::string>& arguments)
{
    RenderOptions options;
    std::vector<std::string> positional;

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == "--")
        {
            positional.insert (positional.end(), arguments.begin() + static_cast<std::ptrdiff_t> (i) + 1,
                               arguments.end());
            break;
        }
        if (argument.size() < 2 || argument[0] != '-' || argument == "-")
        {
            positional.push_back (argument);
            continue;
        }

        // Both "--name value" and "--name=value" are accepted.
        auto name = argument;
        std::optional<std::string> attached;
        if (const auto equals = argument.find ('='); equals != std::string::npos)
        {
            name = argument.substr (0, equals);
            attached = argument.substr (equals + 1);
        }

        const auto flag = [&] (bool& target)
        {
            if (attached)
                usageError (name + " takes no value");
            target = true;
        };
        const auto value = [&]() -> std::string
        {
            if (attached)
                return *attached;
            if (i + 1 >= arguments.size())
                usageError (name + " needs a value");
            return arguments[++i];
        };

        if (name == "--help" || name == "-h")
            flag (options.help);
        else if (name == "--force" || name == "-f")
            flag (options.force);
        else if (name == "--set")
        {
            const auto setting = value();
            const auto equals = setting.find ('=');
            if (equals == std::string::npos || equals == 0)
                usageError ("--set: expected ID=VALUE, got '" + setting + "'");
            options.settings.emplace_back (setting.substr (0, equals), setting.substr (equals + 1));
        }
        else if (name == "--list-presets")
            flag (options.listPresets);
        else if (name == "--preset")
        {
            options.presetName = value();
            factoryPresetState (options.presetName); // an unknown name is a usage error
        }
        else if (name == "--state")
            options.statePath = value();
        else if (name == "--save-state")
            options.saveStatePath = value();
        else if (name == "--block")
        {
            const auto text = value();
            const auto size = numberInRange ("--block", text, 1, maxBlockSize);
            if (size != std::floor (size))
                usageError ("--block: '" + text + "' is not a whole number");
            options.blockSize = static_cast<int> (size);
        }
        else if (name == "--bpm")
            options.bpm = numberInRange ("--bpm", value(), minBpm, maxBpm);
        else if (name == "--tail")
            options.tailSeconds = numberInRange ("--tail", value(), 0.0, maxTailSeconds);
        else if (name == "--format")
            options.format = formatNamed (value());
        else if (name == "--bits")
            options.sampleFormat = bitsNamed (value());
        else
            usageError ("unknown option '" + name + "' (see --help)");
    }

    if (options.help || options.listPresets)
        return options;

    if (positional.size() != 2)
        usageError (positional.size() < 2 ? "expected an input and an output file (see --help)"
                                          : "unexpected argument '" + positional[2] + "'");

    options.inputPath = positional[0];
    options.outputPath = positional[1];
    return options;
}
