#pragma once

#include <juce_core/juce_core.h>

// Identifier and display name of every parameter, in the order the host sees them.
// The identifiers are the keys of the saved state and fix the host-side parameter
// numbers, so they must never change.

extern const juce::String delayID;
extern const juce::String delayName;
extern const juce::String lfoID;
extern const juce::String lfoName;
extern const juce::String syncID;
extern const juce::String syncName;
extern const juce::String widthID;
extern const juce::String widthName;
extern const juce::String speedID;
extern const juce::String speedName;
extern const juce::String speedSyncedID;
extern const juce::String speedSyncedName;
extern const juce::String feedbackID;
extern const juce::String feedbackName;
extern const juce::String colorID;
extern const juce::String colorName;
extern const juce::String mixID;
extern const juce::String mixName;
extern const juce::String outputID;
extern const juce::String outputName;
