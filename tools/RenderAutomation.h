#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class OSKELDAudioProcessor;

namespace juce
{
class RangedAudioParameter;
}

// One --automate argument as typed: the parameter and its points (time in seconds,
// value as --set takes it). Checked for form and order while the command line is read;
// the values are checked against the processor before any file is touched.
struct AutomationText
{
    std::string id;
    std::vector<std::pair<double, std::string>> points;
};

// Reads "ID=T:V,T:V,...". Throws UsageError for a malformed argument, a time that is
// not a number or negative, and times that do not increase.
AutomationText parseAutomationText (const std::string& text);

// One parameter's automation, with its values checked and ready to apply.
struct AutomationLane
{
    juce::RangedAudioParameter* parameter = nullptr;
    std::vector<double> seconds;
    // Each point's value as the parameter's normalised value, which is what a host
    // hands the plug-in; interpolating it is the same as interpolating the plain value,
    // since every range is linear.
    std::vector<float> normalised;
    // Switches and choices jump from point to point instead of gliding.
    bool steps = false;
};

// Checks every lane's values against the processor's parameters. Throws UsageError
// for an unknown id, a value the parameter does not take or a parameter automated twice.
std::vector<AutomationLane> checkAutomation (OSKELDAudioProcessor& processor, const std::vector<AutomationText>& texts);

// When the processor gets the automated values. Within a block they stand still,
// as they do for a plug-in in a host.
enum class AutomationTiming
{
    // A block is split at every automation point, and each part starts with the values
    // at its first sample, so a point takes effect on its own sample: what Ardour 7 does
    // for an LV2 plug-in.
    points,
    // One value per block: the one the automation reaches at the block's end. Ardour 7
    // hands a VST3 plug-in a block's automation as a queue of points without splitting
    // the block, and JUCE's VST3 client applies the queue's last point to the whole block.
    blockEnd
};

// Reads "points" or "block-end"; throws UsageError for anything else.
AutomationTiming automationTimingNamed (const std::string& text);

// Moves the automated parameters through a render.
class RenderAutomation
{
public:
    RenderAutomation (std::vector<AutomationLane> lanes, double sampleRate, AutomationTiming timing);

    bool empty() const noexcept { return lanes.empty(); }

    // Where the part of a block that starts at position must stop: at the first point
    // after position and before end (with AutomationTiming::points), or at end.
    std::int64_t partEnd (std::int64_t position, std::int64_t end) const noexcept;

    // Sets every automated parameter for the part [start, stop) of a block.
    void applyForPart (std::int64_t start, std::int64_t stop) const;

    // Sets every automated parameter to its value at position (a sample index).
    void applyAt (std::int64_t position) const;

private:
    struct Lane
    {
        juce::RangedAudioParameter* parameter;
        std::vector<std::int64_t> positions; // each point's time, rounded to the nearest sample
        std::vector<float> normalised;
        bool steps;
    };

    static float valueAt (const Lane& lane, std::int64_t position) noexcept;

    std::vector<Lane> lanes;
    AutomationTiming timing;
};
