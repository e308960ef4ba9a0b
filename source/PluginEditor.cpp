/*
 * Lays out the knobs, the sync switch and the output read-out on the 800 by 400 artwork, then
 * scales every control with one transform, so the window can be resized with fixed proportions.
 * The constructor builds and attaches the controls, describes them for accessibility, makes the
 * window resizable and restores the saved width. Only after that does sizeRestored let resized()
 * write widths back. paint picks the background rendering that matches the physical pixel scale,
 * and paintOverChildren draws a focus ring over a focused child. The output read-out has no
 * attachment: typed text, arrow steps and formatting go straight through the processor's parameter
 * tree.
 */
#include "PluginEditor.h"

#include "BinaryData.h"

#include <algorithm>
#include <array>

namespace
{
const juce::Colour white{0xFFFFFFFF};
const juce::Colour transparentWhite{0x00FFFFFF};
const juce::Colour transparent{0x00000000};
// Fills whatever part of the window the scaled artwork does not cover.
const juce::Colour ground{0xFF00010F};
const juce::Colour focusRingColour{0xFFFFD23F};
// In artwork units: how far the ring stands off its control, its line and its corners.
constexpr float focusRingGap = 3.0f;
constexpr float focusRingThickness = 2.0f;
constexpr float focusRingCorner = 6.0f;

// 800 / 400 = 2.0, so a width of 1000 gives a height of 500.
constexpr double aspectRatio =
    double (OSKELDAudioProcessorEditor::editorWidth) / double (OSKELDAudioProcessorEditor::editorHeight);
const char* const widthKey = "editorWidth";
// Settings are written once a resize has settled, not on every step of a drag.
constexpr int settingsSaveDelayMilliseconds = 500;

// The background, rendered from one vector source at 1, 2 and 3 times the artwork's size.
struct Background
{
    const char* data;
    int size;
    float scale;
};
// Built when asked for: the resource pointers belong to another file's statics.
std::array<Background, 3> backgrounds()
{
    // Kept in rising order of scale: backgroundFor returns the first entry that is large enough.
    return {{
        {BinaryData::background_1x_png, BinaryData::background_1x_pngSize, 1.0f},
        {BinaryData::background_2x_png, BinaryData::background_2x_pngSize, 2.0f},
        {BinaryData::background_3x_png, BinaryData::background_3x_pngSize, 3.0f},
    }};
}

juce::PropertiesFile::Options sizeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // setValue only marks the file dirty; the write happens once this delay has passed.
    options.millisecondsBeforeSaving = settingsSaveDelayMilliseconds;
    return options;
}

// Puts a control at its place in artwork units and scales it with the artwork.
void place (juce::Component& control, juce::Rectangle<int> bounds, float scale)
{
    control.setBounds (bounds);
    // The scale is about the editor's origin, so positions scale along with sizes: a knob at x =
    // 66 lands at 99 at scale 1.5.
    control.setTransform (juce::AffineTransform::scale (scale));
}

// As place(), and keeps the knob's dial on its painted face: the dial's centre at the
// artwork's own size lies within a pixel of the face, and that small offset must not
// grow with the scale.
void placeKnob (juce::Slider& knob, juce::Rectangle<int> bounds, juce::Point<float> face, float scale)
{
    knob.setBounds (bounds);
    const auto dial = knob.getLookAndFeel().getSliderLayout (knob).sliderBounds.toFloat().getCentre() +
                      bounds.getPosition().toFloat();
    // The scaled dial lands at dial * scale + drift = face * scale - (face - dial), so the offset
    // stays unscaled. Example: dial 150.5 and face 151 at scale 2 gives 301 + 0.5 = 301.5 against
    // a face at 302, still half a pixel off.
    const auto drift = (face - dial) * (scale - 1.0f);
    knob.setTransform (juce::AffineTransform::scale (scale).translated (drift));
}
} // namespace

OSKELDAudioProcessorEditor::OSKELDAudioProcessorEditor (OSKELDAudioProcessor& p,
                                                        juce::AudioProcessorValueTreeState& vts)
    : juce::AudioProcessorEditor (p)
    , valueTreeState (vts)
    , audioProcessor (p)
    , sizeSettings (sizeSettingsFile(), sizeSettingsOptions())
{
    // Controls must exist before describeControls titles them, and before makeResizable adds the
    // corner grip.
    initializeControls();
    describeControls();
    // Tab cycles through the controls, and screen readers find them under the editor.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // The knobs draw only their thumb: the painted circles are their faces.
    auto& sharedLook = getLookAndFeel();
    // Thumb white, outline and fill fully transparent, so only the thumb is drawn over the painted
    // face.
    sharedLook.setColour (juce::Slider::thumbColourId, white);
    sharedLook.setColour (juce::Slider::rotarySliderOutlineColourId, transparentWhite);
    sharedLook.setColour (juce::Slider::rotarySliderFillColourId, transparentWhite);

    makeResizable();
    const auto width = rememberedWidth();
    // Both setSize and the resized() call inside initializeControls run while sizeRestored is
    // still false, so neither writes a width back.
    setSize (width, juce::roundToInt (width / aspectRatio));
    // From here on, resized() records every new width.
    sizeRestored = true;
}

OSKELDAudioProcessorEditor::~OSKELDAudioProcessorEditor() = default;

void OSKELDAudioProcessorEditor::initializeControls()
{
    initializeKnob (delaySlider, " ms", delayID, delayAttachment);
    initializeKnob (lfoSlider, " ms", lfoID, lfoAttachment);
    initializeKnob (widthSlider, " deg", widthID, widthAttachment);
    initializeKnob (speedSlider, " Hz", speedID, speedAttachment);
    // The initial choice comes from the parameter; afterwards showSpeedKnobForSync follows the
    // switch.
    speedSlider.setVisible (!syncIsOn());
    // No suffix: the attachment takes the parameter's text, which shows division names.
    initializeKnob (speedSyncedSlider, {}, speedSyncedID, speedSyncedAttachment);
    speedSyncedSlider.setVisible (syncIsOn());
    initializeKnob (feedbackSlider, " %", feedbackID, feedbackAttachment);
    initializeKnob (colorSlider, " %", colorID, colorAttachment);
    initializeKnob (mixSlider, " %", mixID, mixAttachment);

    initializeOutputLabel();
    initializeSyncButton();
    // At this point the editor has no size, so artworkScale() returns 1 and the controls sit at
    // artwork size.
    resized();
}

void OSKELDAudioProcessorEditor::initializeKnob (Knob& knob, const juce::String& suffix,
                                                 const juce::String& parameterID,
                                                 std::unique_ptr<SliderAttachment>& attachment)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // Moves the text box above the knob and keeps its current size.
    knob.setTextBoxStyle (juce::Slider::TextBoxAbove, false, knob.getTextBoxWidth(), knob.getTextBoxHeight());
    knob.setTextValueSuffix (suffix);
    addAndMakeVisible (knob);
    // Attachments are declared after their controls, so they are destroyed before them.
    attachment = std::make_unique<SliderAttachment> (valueTreeState, parameterID, knob);
}

void OSKELDAudioProcessorEditor::initializeOutputLabel()
{
    outputLabel.setEnabled (true);
    outputLabel.setEditable (true);
    // dontSendNotification keeps this write from firing onTextChange and committing the
    // parameter's own value back.
    outputLabel.setText (formatOutputText(), juce::dontSendNotification);
    outputLabel.onTextChange = [this] { commitOutputText(); };
    // Entered text is re-set with a synchronous notice, which runs commitOutputText at once.
    outputLabel.onTextEntered = [this] (const juce::String& text) { enterOutputText (text); };
    outputLabel.onStep = [this] (int direction) { stepOutput (direction); };
    outputLabel.setJustificationType (juce::Justification::horizontallyCentred);
    outputLabel.setColour (juce::Label::textColourId, white);
    outputLabel.setColour (juce::Label::outlineColourId, white);
    addAndMakeVisible (outputLabel);
}

void OSKELDAudioProcessorEditor::initializeSyncButton()
{
    const auto on = juce::ImageCache::getFromMemory (BinaryData::toggle_on_png, BinaryData::toggle_on_pngSize);
    const auto off = juce::ImageCache::getFromMemory (BinaryData::toggle_off_png, BinaryData::toggle_off_pngSize);
    // Normal and hover show the off image and the down slot holds the on image, all with
    // transparent overlays. A threshold of 0 makes every pixel clickable. The images' own size is
    // overridden by place() in resized().
    syncButton.setImages (true, true, true, off, 1.0f, transparent, off, 1.0f, transparent, on, 1.0f, transparent,
                          0.0f);
    syncButton.setClickingTogglesState (true);
    syncButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (syncButton);
    // The attachment gives the switch its state from the parameter before onStateChange is
    // connected.
    syncAttachment = std::make_unique<ButtonAttachment> (valueTreeState, syncID, syncButton);
    // Also fires on hover and press changes; reading the toggle state then just repeats the same
    // visibility.
    syncButton.onStateChange = [this] { showSpeedKnobForSync(); };
}

// Names, help and keyboard order for screen readers and the Tab key: the upper row
// from left to right, then the lower row (the two speed knobs share one place).
void OSKELDAudioProcessorEditor::describeControls()
{
    describe (delaySlider, delayID, "Fixed pre-delay of the wet signal, up to a slap-back echo", 1);
    describe (syncButton, syncID, "Locks the LFO to the host tempo", 2);
    describe (lfoSlider, lfoID, "Sweep depth: the longest delay the LFO reaches", 3);
    describe (widthSlider, widthID, "Phase offset of the left LFO against the right one", 4);
    describe (speedSlider, speedID, "LFO rate while sync is off", 5);
    describe (speedSyncedSlider, speedSyncedID, "LFO cycle length as a note division while sync is on", 5);
    describe (feedbackSlider, feedbackID, "How much of the delayed signal returns into the line", 6);
    describe (colorSlider, colorID, "Amount of saturation on the wet signal", 7);
    describe (mixSlider, mixID, "Balance between the dry and the flanged signal", 8);
    describe (outputLabel, outputID, "Output level in decibels; type a value or step it with the arrow keys", 9);
}

void OSKELDAudioProcessorEditor::describe (juce::Component& control, const juce::String& parameterID,
                                           const juce::String& help, int focusOrder)
{
    constexpr int longestName = 64;
    // An unknown ID leaves the title unset. Names longer than 64 characters are cut.
    if (auto* parameter = valueTreeState.getParameter (parameterID))
        control.setTitle (parameter->getName (longestName));
    control.setHelpText (help);
    control.setExplicitFocusOrder (focusOrder);
}

bool OSKELDAudioProcessorEditor::syncIsOn() const
{
    // The raw value of the toggle is 0 or 1; the 0.5 threshold separates the two.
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
    // Values that would round to zero skip the sign: -0.004 dB gives hundredths of -0.4 and shows
    // "0.00". -0.006 gives -0.6 and shows "-0.01".
    const auto number = (hundredths > -0.5f && hundredths < 0.5f) ? juce::String ("0.00") : juce::String (decibels, 2);
    return number + " dB";
}

void OSKELDAudioProcessorEditor::commitOutputText()
{
    // The typed text goes to the parameter as it stands. The label is then rewritten from the
    // stored value, so text the parameter cannot hold is replaced by the value it actually holds.
    audioProcessor.parameterTree.getParameterAsValue (outputID) = outputLabel.getTextValue().getValue();
    outputLabel.setText (formatOutputText(), juce::dontSendNotification);
}

void OSKELDAudioProcessorEditor::enterOutputText (const juce::String& text)
{
    outputLabel.setText (text, juce::sendNotificationSync);
}

void OSKELDAudioProcessorEditor::stepOutput (int direction)
{
    auto* parameter = audioProcessor.parameterTree.getParameter (outputID);
    const auto& range = parameter->getNormalisableRange();
    const auto step = keyboardStep ({double (range.start), double (range.end)}, double (range.interval));
    const auto current = audioProcessor.parameterTree.getRawParameterValue (outputID)->load();
    // snapToLegalValue keeps the target within the range and on its interval.
    const auto target = range.snapToLegalValue (current + float (direction * step));
    // One begin/end pair around the single change, so the host records each key press as one edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (target));
    parameter->endChangeGesture();
    // The label is refreshed here because this path does not go through onTextChange.
    outputLabel.setText (formatOutputText(), juce::dontSendNotification);
}

//==============================================================================
void OSKELDAudioProcessorEditor::makeResizable()
{
    // The second flag puts the resizer in the editor as a corner grip, rather than leaving
    // resizing to the host's window.
    setResizable (true, true);
    // 600 to 2400 wide, which gives 300 to 1200 high at a ratio of 2.
    setResizeLimits (minimumWidth, juce::roundToInt (minimumWidth / aspectRatio), maximumWidth,
                     juce::roundToInt (maximumWidth / aspectRatio));
    getConstrainer()->setFixedAspectRatio (aspectRatio);

    // The corner grip is for the mouse; a screen reader would announce it as a nameless element.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            child->setAccessible (false);
}

juce::File OSKELDAudioProcessorEditor::sizeSettingsFile()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    // On macOS that folder is ~/Library, so the usual settings folder is one level further down.
    folder = folder.getChildFile ("Application Support");
#endif
    return folder.getChildFile ("Quillmoth").getChildFile ("Analog Flanger.settings");
}

int OSKELDAudioProcessorEditor::rememberedWidth() const
{
    // A missing or damaged file, or a width outside the limits, opens at the artwork's size.
    const auto width = sizeSettings.getIntValue (widthKey, editorWidth);
    // A width that is stored but out of range, such as 5000, is ignored rather than clamped.
    return (width >= minimumWidth && width <= maximumWidth) ? width : editorWidth;
}

void OSKELDAudioProcessorEditor::rememberWidth()
{
    // Skipped during construction, and when the width is unchanged, so repeated layouts do not
    // mark the file dirty.
    if (!sizeRestored || getWidth() == rememberedWidth())
        return;
    // The delayed save writes into this folder, so it has to exist before the value is set.
    sizeSettingsFile().getParentDirectory().createDirectory();
    sizeSettings.setValue (widthKey, getWidth());
}

float OSKELDAudioProcessorEditor::artworkScale() const
{
    // Before the first setSize the editor is 0 by 0; scale 1 avoids zero-sized transforms.
    if (getWidth() <= 0 || getHeight() <= 0)
        return 1.0f;
    // The smaller ratio keeps the whole artwork inside: a host window of 1000 by 400 gives
    // min(1.25, 1.0) = 1.0.
    return std::min (float (getWidth()) / float (editorWidth), float (getHeight()) / float (editorHeight));
}

// The smallest rendering that covers every physical pixel, or the largest one there is.
juce::Image OSKELDAudioProcessorEditor::backgroundFor (float physicalScale) const
{
    // Lets a scale of 2.005 still use the 2x rendering instead of jumping to 3x.
    constexpr float rounding = 0.01f;
    const auto renderings = backgrounds();
    for (const auto& background : renderings)
        if (background.scale + rounding >= physicalScale || &background == &renderings.back())
            return juce::ImageCache::getFromMemory (background.data, background.size);
    return {};
}

void OSKELDAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto scale = artworkScale();
    // Anchored at the top-left; any leftover strip lies to the right or below.
    const auto artwork = juce::Rectangle<float> (float (editorWidth), float (editorHeight)) * scale;
    // A host that ignores the proportions gets plain ground beside the artwork.
    if (artwork != getLocalBounds().toFloat())
        g.fillAll (ground);

    // Artwork scale times display scale: 1.25 on a display with a scale of 2 gives 2.5, which
    // picks the 3x rendering.
    const auto background = backgroundFor (scale * g.getInternalContext().getPhysicalPixelScaleFactor());
    if (background.isValid())
        g.drawImage (background, artwork);
}

void OSKELDAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    auto* focused = getCurrentlyFocusedComponent();
    // Only direct children get a ring; the check also returns when focus is nowhere or elsewhere.
    if (focused == nullptr || focused->getParentComponent() != this)
        return;
    const auto* target = dynamic_cast<const FocusRingTarget*> (focused);
    if (target == nullptr || !target->showsFocusRing())
        return;
    const auto scale = artworkScale();
    // getLocalArea passes through the child's transform, so the ring follows the scaled bounds.
    // The gap grows with the artwork.
    const auto area = getLocalArea (focused, focused->getLocalBounds().toFloat()).expanded (focusRingGap * scale);
    g.setColour (focusRingColour);
    g.drawRoundedRectangle (area, focusRingCorner * scale, focusRingThickness * scale);
}

void OSKELDAudioProcessorEditor::resized()
{
    const auto scale = artworkScale();
    // Bounds and faces are in artwork units; the face is where the painted circle's centre lies.
    placeKnob (delaySlider, {66, 75, 170, 170}, {151.0f, 170.0f}, scale);
    placeKnob (lfoSlider, {564, 75, 170, 170}, {649.0f, 170.0f}, scale);
    placeKnob (widthSlider, {149, 287, 80, 80}, {188.0f, 336.0f}, scale);
    placeKnob (speedSlider, {255, 287, 80, 80}, {294.0f, 336.0f}, scale);
    // Shares the free-running knob's place: only one of the two is visible at a time.
    placeKnob (speedSyncedSlider, {255, 287, 80, 80}, {294.0f, 336.0f}, scale);
    placeKnob (feedbackSlider, {360, 287, 80, 80}, {400.0f, 336.0f}, scale);
    placeKnob (colorSlider, {466, 287, 80, 80}, {506.0f, 336.0f}, scale);
    placeKnob (mixSlider, {572, 287, 80, 80}, {612.0f, 336.0f}, scale);
    place (outputLabel, {680, 345, 65, 20}, scale);
    place (syncButton, {348, 97, 40, 15}, scale);
    // Runs last, after layout, so the width is saved only once it has been applied.
    rememberWidth();
}
