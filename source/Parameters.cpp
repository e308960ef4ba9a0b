/*
 * Defines the global identifier and display-name strings declared in Parameters.h by copying them
 * out of parameterTable's rows.
 */
#include "Parameters.h"

#include "ParameterTable.h"

// Each pair reads the row its ParameterIndex names, so the table order and that enumeration must
// stay in step, or an ID would get another parameter's text.
const juce::String delayID{parameterTable[delayIndex].id};
const juce::String delayName{parameterTable[delayIndex].name};
const juce::String lfoID{parameterTable[lfoIndex].id};
const juce::String lfoName{parameterTable[lfoIndex].name};
const juce::String syncID{parameterTable[syncIndex].id};
const juce::String syncName{parameterTable[syncIndex].name};
const juce::String widthID{parameterTable[widthIndex].id};
const juce::String widthName{parameterTable[widthIndex].name};
const juce::String speedID{parameterTable[speedIndex].id};
const juce::String speedName{parameterTable[speedIndex].name};
const juce::String speedSyncedID{parameterTable[speedSyncedIndex].id};
const juce::String speedSyncedName{parameterTable[speedSyncedIndex].name};
const juce::String feedbackID{parameterTable[feedbackIndex].id};
const juce::String feedbackName{parameterTable[feedbackIndex].name};
const juce::String colorID{parameterTable[colorIndex].id};
const juce::String colorName{parameterTable[colorIndex].name};
const juce::String mixID{parameterTable[mixIndex].id};
const juce::String mixName{parameterTable[mixIndex].name};
// outputIndex is the table's last row: index 9 of the 10 in numParameters.
const juce::String outputID{parameterTable[outputIndex].id};
const juce::String outputName{parameterTable[outputIndex].name};
