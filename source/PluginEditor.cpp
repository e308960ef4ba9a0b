#include "PluginEditor.h"

#include "BinaryData.h"

namespace
{
const juce::Colour white{0xFFFFFFFF};
const juce::Colour transparentWhite{0x00FFFFFF};
const juce::Colour transparent{0x00000000};
} // namespace

OSKELDAudioProcessorEditor::OSKELDAudioProcessorEditor (OSKELDAudioProcessor& p,
                                                        juce::AudioProcessorValueTreeState& vts)
    : juce::AudioProcessorEditor (p)
    , valueTreeState (vts)
    , audioProcessor (p)
{
    initializeControls();

    // The knobs draw only their thumb: the painted circles are their faces.
    auto& sharedLook = getLookAndFeel();
    sharedLook.setColour (juce::Slider::thumbColourId, white);
    sharedLook.setColour (juce::Slider::rotarySliderOutlineColourId, transparentWhite);
    sharedLook.setColour (juce::Slider::rotarySliderFillColourId, transparentWhite);

    setSize (editorWidth, editorHeight);
}

OSKELDAudioProcessorEditor::~OSKELDAudioProcessorEditor() = default;

void OSKELDAudioProcessorEditor::initializeControls()
{
    initializeKnob (delaySlider, " ms", delayID, delayAttachment);
    initializeKnob (lfoSlider, " ms", lfoID, lfoAttachment);
    initializeKnob (widthSlider, " deg", widthID, widthAttachment);
    initializeKnob (speedSlider, " Hz", speedID, speedAttachment);
    speedSlider.setVisible (!syncIsOn());
    initializeKnob (speedSyncedSlider, {}, speedSyncedID, speedSyncedAttachment);
    speedSyncedSlider.setVisible (syncIsOn());
    initializeKnob (feedbackSlider, " %", feedbackID, feedbackAttachment);
    initializeKnob (colorSlider, " %", colorID, colorAttachment);
    initializeKnob (mixSlider, " %", mixID, mixAttachment);

    initializeOutputLabel();
    initializeSyncButton();
    resized();
}

void OSKELDAudioProcessorEditor::initializeKnob (juce::Slider& knob, const juce::String& suffix,
                                                 const juce::String& parameterID,
                                                 std::unique_ptr<SliderAttachment>& attachment)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxAbove, false, knob.getTextBoxWidth(), knob.getTextBoxHeight());
    knob.setTextValueSuffix (suffix);
    addAndMakeVisible (knob);
    attachment = std::make_unique<SliderAttachment> (valueTreeState, parameterID, knob);
}

void OSKELDAudioProcessorEditor::initializeOutputLabel()
{
    outputLabel.setEnabled (true);
    outputLabel.setEditable (true);
    outputLabel.setText (formatOutputText(), juce::dontSendNotification);
    outputLabel.onTextChange = [this] { commitOutputText(); };
    outputLabel.setJustificationType (juce::Justification::horizontallyCentred);
    outputLabel.setColour (juce::Label::textColourId, white);
    outputLabel.setColour (juce::Label::outlineColourId, white);
    addAndMakeVisible (outputLabel);
}

void OSKELDAudioProcessorEditor::initializeSyncButton()
{
    const auto on = juce::ImageCache::getFromMemory (BinaryData::toggle_on_png, BinaryData::toggle_on_pngSize);
    const auto off = juce::ImageCache::getFromMemory (BinaryData::toggle_off_png, BinaryData::toggle_off_pngSize);
    syncButton.setImages (true, true, true, off, 1.0f, transparent, off, 1.0f, transparent, on, 1.0f, transparent,
                          0.0f);
    syncButton.setClickingTogglesState (true);
    syncButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (syncButton);
    syncAttachment = std::make_unique<ButtonAttachment> (valueTreeState, syncID, syncButton);
    syncButton.onStateChange = [this] { showSpeedKnobForSync(); };
}

bool OSKELDAudioProcessorEditor::syncIsOn() const
{
    return valueTreeState.getRawParameterValue (syncID)->load() > 0.5f;
}

void OSKELDAudioProcessorEditor::showSpeedKnobForSync()
{
    // The switch, not the parameter: when the host changes "sync" on this thread the
    // attachment turns the switch before the parameter tree has taken the new value.
    const auto synced = syncButton.getToggleState();
    speedSyncedSlider.setVisible (synced);
    speedSlider.setVisible (!synced);
}

juce::String OSKELDAudioProcessorEditor::formatOutputText() const
{
    const float decibels = audioProcessor.parameterTree.getRawParameterValue (outputID)->load();
    const float hundredths = 100.0f * decibels;
    const auto number = (hundredths > -0.5f && hundredths < 0.5f) ? juce::String ("0.00") : juce::String (decibels, 2);
    return number + " dB";
}

void OSKELDAudioProcessorEditor::commitOutputText()
{
    audioProcessor.parameterTree.getParameterAsValue (outputID) = outputLabel.getTextValue().getValue();
    outputLabel.setText (formatOutputText(), juce::dontSendNotification);
}

void OSKELDAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto background =
        juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());
}

void OSKELDAudioProcessorEditor::resized()
{
    delaySlider.setBounds (66, 75, 170, 170);
    lfoSlider.setBounds (564, 75, 170, 170);
    widthSlider.setBounds (149, 287, 80, 80);
    speedSlider.setBounds (255, 287, 80, 80);
    speedSyncedSlider.setBounds (255, 287, 80, 80);
    feedbackSlider.setBounds (360, 287, 80, 80);
    colorSlider.setBounds (466, 287, 80, 80);
    mixSlider.setBounds (572, 287, 80, 80);
    outputLabel.setBounds (680, 345, 65, 20);
    syncButton.setBounds (348, 97, 40, 15);
}
