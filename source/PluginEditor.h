#pragma once

#include "EditorControls.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in window: a painted background with eight knobs, the tempo-sync switch
// and an editable output read-out. The window can be resized with its proportions
// kept; every control scales with the artwork, and the size chosen last is
// remembered for the user (not in the plug-in's state).
class OSKELDAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    OSKELDAudioProcessorEditor (OSKELDAudioProcessor& p, juce::AudioProcessorValueTreeState& vts);
    ~OSKELDAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // The read-out's text for the current "output" value: "0.00 dB" never carries a sign.
    juce::String formatOutputText() const;

    // Where the chosen size is kept: a settings file in the user's settings folder.
    static juce::File sizeSettingsFile();

    // The artwork's own size: controls are laid out in these units and scaled.
    static constexpr int editorWidth = 800;
    static constexpr int editorHeight = 400;
    static constexpr int minimumWidth = 600;
    static constexpr int maximumWidth = 2400;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void initializeControls();
    void initializeKnob (Knob& knob, const juce::String& suffix, const juce::String& parameterID,
                         std::unique_ptr<SliderAttachment>& attachment);
    void initializeOutputLabel();
    void initializeSyncButton();
    void describeControls();
    void describe (juce::Component& control, const juce::String& parameterID, const juce::String& help, int focusOrder);
    void commitOutputText();
    void enterOutputText (const juce::String& text);
    void stepOutput (int direction);
    void showSpeedKnobForSync();
    bool syncIsOn() const;

    void makeResizable();
    int rememberedWidth() const;
    void rememberWidth();
    float artworkScale() const;
    juce::Image backgroundFor (float physicalScale) const;

    Knob delaySlider;
    Knob lfoSlider;
    Knob widthSlider;
    Knob speedSlider;
    Knob speedSyncedSlider;
    Knob feedbackSlider;
    Knob colorSlider;
    Knob mixSlider;
    OutputReadout outputLabel;

    std::unique_ptr<SliderAttachment> delayAttachment;
    std::unique_ptr<SliderAttachment> lfoAttachment;
    std::unique_ptr<SliderAttachment> widthAttachment;
    std::unique_ptr<SliderAttachment> speedAttachment;
    std::unique_ptr<SliderAttachment> speedSyncedAttachment;
    std::unique_ptr<SliderAttachment> feedbackAttachment;
    std::unique_ptr<SliderAttachment> colorAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;

    SyncSwitch syncButton;
    std::unique_ptr<ButtonAttachment> syncAttachment;

    juce::AudioProcessorValueTreeState& valueTreeState;
    OSKELDAudioProcessor& audioProcessor;

    juce::PropertiesFile sizeSettings;
    bool sizeRestored = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSKELDAudioProcessorEditor)
};
