#pragma once

#include "RenderAutomation.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Any failure the renderer reports to the user: the message is printed as one
// line and the program exits with exitCode, having written nothing.
class RenderError : public std::runtime_error
{
public:
    explicit RenderError (const std::string& message, int code = 1)
        : std::runtime_error (message)
        , exitCode (code)
    {
    }

    int exitCode;
};

constexpr int usageErrorExitCode = 2;

// A mistake on the command line: exits with usageErrorExitCode.
class UsageError : public RenderError
{
public:
    explicit UsageError (const std::string& message)
        : RenderError (message, usageErrorExitCode)
    {
    }
};

enum class OutputFormat
{
    fromExtension,
    wav,
    aiff,
    flac
};

enum class SampleFormat
{
    int16,
    int24,
    float32
};

struct RenderOptions
{
    std::string inputPath;
    std::string outputPath;
    std::vector<std::pair<std::string, std::string>> settings; // --set ID=VALUE, in command-line order
    std::vector<AutomationText> automations;                   // --automate ID=T:V,..., one per parameter
    AutomationTiming automationTiming = AutomationTiming::points;
    std::string presetName; // --preset: a factory preset's name, checked while parsing
    std::string statePath;
    std::string saveStatePath;
    int blockSize = 512;
    std::optional<double> bpm;
    double tailSeconds = 0.0;
    OutputFormat format = OutputFormat::fromExtension;
    SampleFormat sampleFormat = SampleFormat::int24;
    bool force = false;
    // Set by --help, --version and --list-presets: print this on stdout and exit 0 instead of rendering.
    std::optional<std::string> textToPrint;
};

// Reads the command line (without the program name). Throws UsageError for anything
// malformed; --help, --version and --list-presets short-circuit the checks for IN and OUT.
RenderOptions parseRenderOptions (const std::vector<std::string>& arguments);

// Parses a whole string as a finite number; nullopt for anything else.
std::optional<double> parseNumber (const std::string& text);

// "quillmoth-render (product name) version", as the build defines them.
std::string versionText();

constexpr int maxBlockSize = 65536;
constexpr double maxTailSeconds = 3600.0;
constexpr double minBpm = 1.0;
constexpr double maxBpm = 999.0;
