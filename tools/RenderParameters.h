#pragma once

#include "PluginProcessor.h"

#include <string>

// What the renderer tells about one parameter: the processor supplies ranges and
// defaults, this adds what a user needs to type and hear.
struct ParameterInfo
{
    juce::RangedAudioParameter* parameter = nullptr;
    std::string id;
    std::string unit;
    std::string description;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
};

// Every parameter of the processor, in host order.
std::vector<ParameterInfo> describeParameters (OSKELDAudioProcessor& processor);

// The plain value meant by "text" for parameter "id". Throws UsageError naming
// the option, the problem (unknown id with the list of valid ones, unparsable text)
// and the allowed range.
float parsePlainValue (OSKELDAudioProcessor& processor, const std::string& id, const std::string& text,
                       const std::string& option = "--set");

// Whether a parameter moves in whole steps (a switch or a choice) rather than gliding.
bool isSteppedParameter (const std::string& id);

// Sets a parameter the way a host automates it.
void applyPlainValue (OSKELDAudioProcessor& processor, const std::string& id, float plainValue);

// A parameter's value as the user would type it back ("on", "1/4 D", "70").
std::string formatPlainValue (OSKELDAudioProcessor& processor, const std::string& id, float plainValue);

// The help text's part about parameters and exit statuses, taken from the processor itself.
std::string parameterHelpText();
