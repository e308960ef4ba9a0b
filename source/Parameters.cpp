#include "Parameters.h"

const juce::String delayID{"delay"};
const juce::String delayName{"Delay"};
const juce::String lfoID{"lfo"};
const juce::String lfoName{"LFO"};
const juce::String syncID{"sync"};
const juce::String syncName{"Sync"};
const juce::String widthID{"width"};
const juce::String widthName{"Width"};
const juce::String speedID{"speed"};
const juce::String speedName{"Speed"};
const juce::String speedSyncedID{"speedSynced"};
const juce::String speedSyncedName{"Speed Synced"};
const juce::String feedbackID{"feedback"};
const juce::String feedbackName{"Feedback"};
const juce::String colorID{"color"};
const juce::String colorName{"Color"};
const juce::String mixID{"mix"};
const juce::String mixName{"Mix"};
const juce::String outputID{"output"};
const juce::String outputName{"Output"};
