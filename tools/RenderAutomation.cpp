/*
 * Parses --automate arguments, checks them against a processor and plays them back during a
 * render. parseAutomationText checks only form and time order. checkAutomation converts each value
 * into a normalised lane and refuses a parameter given twice. RenderAutomation turns times into
 * sample positions. During rendering, partEnd tells where to split a block, and applyForPart or
 * applyAt sets each parameter: held before the first point, interpolated linearly between points
 * unless stepped, and held after the last.
 */
#include "RenderAutomation.h"

#include "PluginProcessor.h"
#include "RenderOptions.h"
#include "RenderParameters.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
const std::string option = "--automate";

[[noreturn]] void usageError (const std::string& message) { throw UsageError (message); }

// Always returns at least one part: "a,,b" gives "a", "" and "b", so an empty point reaches
// pointNamed and fails there.
std::vector<std::string> splitAt (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (auto at = text.find (separator); at != std::string::npos; at = text.find (separator, start))
    {
        parts.push_back (text.substr (start, at - start));
        start = at + 1;
    }
    parts.push_back (text.substr (start));
    return parts;
}

// Splits at the first colon, so everything after it, later colons included, is value text checked
// later. A missing or negative time is refused.
std::pair<double, std::string> pointNamed (const std::string& id, const std::string& text)
{
    const auto colon = text.find (':');
    if (colon == std::string::npos)
        usageError (option + " " + id + ": expected TIME:VALUE, got '" + text + "'");
    const auto timeText = text.substr (0, colon);
    const auto seconds = parseNumber (timeText);
    if (!seconds || *seconds < 0.0)
        usageError (option + " " + id + ": '" + timeText + "' is not a time in seconds (0 or more)");
    return {*seconds, text.substr (colon + 1)};
}
} // namespace

AutomationText parseAutomationText (const std::string& text)
{
    // Splits at the first '=', so the id never holds one, and an empty id is refused. E.g.
    // "gain=0:-6,1.5:0" gives id gain with points (0, "-6") and (1.5, "0").
    const auto equals = text.find ('=');
    if (equals == std::string::npos || equals == 0)
        usageError (option + ": expected ID=TIME:VALUE,TIME:VALUE..., got '" + text + "'");

    AutomationText automation;
    automation.id = text.substr (0, equals);
    for (const auto& pointText : splitAt (text.substr (equals + 1), ','))
    {
        const auto point = pointNamed (automation.id, pointText);
        // Equal times are refused too, e.g. "0:1,0:2".
        if (!automation.points.empty() && point.first <= automation.points.back().first)
            usageError (option + " " + automation.id + ": the times must increase ('" + pointText + "' after " +
                        juce::String (automation.points.back().first).toStdString() + " s)");
        automation.points.push_back (point);
    }
    return automation;
}

std::vector<AutomationLane> checkAutomation (OSKELDAudioProcessor& processor, const std::vector<AutomationText>& texts)
{
    std::vector<AutomationLane> lanes;
    std::set<std::string> automated;
    for (const auto& text : texts)
    {
        AutomationLane lane;
        for (const auto& [seconds, valueText] : text.points)
        {
            // The parameter is looked up only after parsePlainValue has accepted the id and value,
            // and is reassigned for each point of the same id.
            const auto plain = parsePlainValue (processor, text.id, valueText, option);
            lane.parameter = processor.parameterTree.getParameter (juce::String (text.id));
            lane.seconds.push_back (seconds);
            lane.normalised.push_back (lane.parameter->convertTo0to1 (plain));
        }
        // Checked after the points are converted, so a bad value in the repeated argument is
        // reported before the repetition.
        if (!automated.insert (text.id).second)
            usageError (option + " " + text.id + ": the parameter is automated twice; give all its points at once");
        lane.steps = isSteppedParameter (text.id);
        lanes.push_back (std::move (lane));
    }
    return lanes;
}

AutomationTiming automationTimingNamed (const std::string& text)
{
    if (text == "points")
        return AutomationTiming::points;
    if (text == "block-end")
        return AutomationTiming::blockEnd;
    usageError ("--automation-timing: '" + text + "' is not one of points, block-end");
}

RenderAutomation::RenderAutomation (std::vector<AutomationLane> checked, double sampleRate, AutomationTiming when)
    : timing (when)
{
    for (auto& lane : checked)
    {
        Lane placed{lane.parameter, {}, std::move (lane.normalised), lane.steps};
        for (const auto seconds : lane.seconds)
            placed.positions.push_back (static_cast<std::int64_t> (std::llround (seconds * sampleRate)));
        lanes.push_back (std::move (placed));
    }
}

std::int64_t RenderAutomation::partEnd (std::int64_t position, std::int64_t end) const noexcept
{
    auto stop = end;
    if (timing == AutomationTiming::blockEnd)
        return stop;
    for (const auto& lane : lanes)
    {
        // The first point strictly after position, so a part starting on a point does not split
        // again. E.g. with a point at 12000 and a block 11776 to 12288, the part from 11776 stops
        // at 12000 and the next runs to 12288.
        const auto next = std::upper_bound (lane.positions.begin(), lane.positions.end(), position);
        if (next != lane.positions.end())
            stop = std::min (stop, *next);
    }
    return stop;
}

void RenderAutomation::applyForPart (std::int64_t start, std::int64_t stop) const
{
    // blockEnd samples the automation at stop, the sample just after the part.
    applyAt (timing == AutomationTiming::points ? start : stop);
}

void RenderAutomation::applyAt (std::int64_t position) const
{
    for (const auto& lane : lanes)
        lane.parameter->setValueNotifyingHost (valueAt (lane, position));
}

float RenderAutomation::valueAt (const Lane& lane, std::int64_t position) noexcept
{
    // The last point at or before position; before the first point its value holds.
    const auto after = std::upper_bound (lane.positions.begin(), lane.positions.end(), position);
    // Every lane has at least one point, since parseAutomationText either adds a point or throws,
    // so front() is valid.
    if (after == lane.positions.begin())
        return lane.normalised.front();
    const auto index = static_cast<size_t> (after - lane.positions.begin()) - 1;
    // After the last point, and between points of a stepped lane, the earlier point's value holds.
    if (index + 1 == lane.positions.size() || lane.steps)
        return lane.normalised[index];

    // Two points that round to the same sample make a jump; upper_bound already took the later one.
    const auto from = static_cast<double> (lane.normalised[index]);
    const auto to = static_cast<double> (lane.normalised[index + 1]);
    // The divisor is never zero: positions[index] is at most position and positions[index + 1] is
    // above it. E.g. points 0 to 0.0 and 12000 to 1.0 give 0.25 at 3000.
    const auto fraction = static_cast<double> (position - lane.positions[index]) /
                          static_cast<double> (lane.positions[index + 1] - lane.positions[index]);
    return static_cast<float> (from + (to - from) * fraction);
}
