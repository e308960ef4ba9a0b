#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in window: a painted background with eight knobs, the tempo-sync
// switch and an editable output read-out, all at fixed places.
class OSKELDAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    OSKELDAudioProcessorEditor (OSKELDAudioProcessor& p, juce::AudioProcessorValueTreeState& vts);
    ~OSKELDAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The read-out's text for the current "output" value: "0.00 dB" never carries a sign.
    juce::String formatOutputText() const;

    static constexpr int editorWidth = 800;
    static constexpr int editorHeight = 400;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void initializeControls();
    void initializeKnob (juce::Slider& knob, const juce::String& suffix, const juce::String& parameterID,
                         std::unique_ptr<SliderAttachment>& attachment);
    void initializeOutputLabel();
    void initializeSyncButton();
    void commitOutputText();
    void showSpeedKnobForSync();
    bool syncIsOn() const;

    juce::Slider delaySlider;
    juce::Slider lfoSlider;
    juce::Slider widthSlider;
    juce::Slider speedSlider;
    juce::Slider speedSyncedSlider;
    juce::Slider feedbackSlider;
    juce::Slider colorSlider;
    juce::Slider mixSlider;
    juce::Label outputLabel{{}, {}};

    std::unique_ptr<SliderAttachment> delayAttachment;
    std::unique_ptr<SliderAttachment> lfoAttachment;
    std::unique_ptr<SliderAttachment> widthAttachment;
    std::unique_ptr<SliderAttachment> speedAttachment;
    std::unique_ptr<SliderAttachment> speedSyncedAttachment;
    std::unique_ptr<SliderAttachment> feedbackAttachment;
    std::unique_ptr<SliderAttachment> colorAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;

    juce::ImageButton syncButton{juce::String()};
    std::unique_ptr<ButtonAttachment> syncAttachment;

    juce::AudioProcessorValueTreeState& valueTreeState;
    OSKELDAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSKELDAudioProcessorEditor)
};
