#include "BinaryData.h"
#include "MessageLoop.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
const juce::Colour ground{0xFF00010F};
const juce::Colour largeFace{0xFF6A21C6};
const juce::Colour smallFace{0xFF114ADD};
const juce::Colour switchOffGrey{0xFF808080};
const juce::Colour switchOnGreen{0xFF00D54F};
const juce::Colour white{0xFFFFFFFF};

::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)) <= tolerance; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) &&
        near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour #" << actual.toDisplayString (false) << ", expected #"
                                         << expected.toDisplayString (false);
}

juce::Image decodePng (const void* data, int size) { return juce::ImageFileFormat::loadFrom (data, size_t (size)); }

::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected)
{
    if (actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "size " << actual.getWidth() << "x" << actual.getHeight()
                                             << ", expected " << expected.getWidth() << "x" << expected.getHeight();
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            if (actual.getPixelAt (x, y) != expected.getPixelAt (x, y))
                return ::testing::AssertionFailure() << "pixels differ first at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// Built on first use: the identifiers live in another file, whose statics may not be ready yet.
const std::vector<juce::String>& knobIDs()
{
    static const std::vector<juce::String> ids{delayID,       lfoID,      widthID, speedID,
                                               speedSyncedID, feedbackID, colorID, mixID};
    return ids;
}

// Hosts an editor the way a plug-in host does: in a desktop window of its own.
class HostWindow final : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::Component& content)
        : juce::DocumentWindow ("Quillmoth Analog Flanger", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setContentNonOwned (&content, true);
        setVisible (true);
    }

    void closeButtonPressed() override {}
};

class EditorFixture : public ::testing::Test
{
protected:
    void TearDown() override { closeEditor(); }

    // Opens the processor's editor in a window and finds its controls: each knob by
    // the parameter it moves, the read-out and the switch by their type.
    void openEditor()
    {
        editor.reset (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor);
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }))
            << "the editor's window never came up";
        pumpMessages (20);

        knobs.clear();
        output = nullptr;
        syncSwitch = nullptr;
        std::vector<juce::Slider*> sliders;
        for (auto* child : editor->getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                sliders.push_back (slider);
            else if (auto* button = dynamic_cast<juce::ImageButton*> (child))
            {
                ASSERT_EQ (syncSwitch, nullptr) << "more than one image button";
                syncSwitch = button;
            }
            else if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                ASSERT_EQ (output, nullptr) << "more than one label";
                output = label;
            }
        }
        ASSERT_NE (syncSwitch, nullptr);
        ASSERT_NE (output, nullptr);
        ASSERT_EQ (sliders.size(), knobIDs().size());

        for (const auto& id : knobIDs())
        {
            auto& probed = parameter (id);
            const auto before = probed.getValue();
            std::vector<double> values;
            for (auto* slider : sliders)
                values.push_back (slider->getValue());
            probed.setValueNotifyingHost (before < 0.5f ? 0.9f : 0.1f);
            juce::Slider* moved = nullptr;
            for (size_t i = 0; i < sliders.size(); ++i)
            {
                if (juce::exactlyEqual (sliders[i]->getValue(), values[i]))
                    continue;
                ASSERT_EQ (moved, nullptr) << "two knobs follow " << id;
                moved = sliders[i];
            }
            probed.setValueNotifyingHost (before);
            ASSERT_NE (moved, nullptr) << "no knob follows " << id;
            knobs[id] = moved;
        }
    }

    void closeEditor()
    {
        window.reset();
        editor.reset();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* found = processor.parameterTree.getParameter (id);
        if (found == nullptr)
            throw std::logic_error ("no parameter \"" + id.toStdString() + "\"");
        return *found;
    }

    void setFromHost (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float valueOf (const juce::String& id) { return processor.parameterTree.getRawParameterValue (id)->load(); }

    juce::Slider& knob (const juce::String& id) { return *knobs.at (id); }

    static juce::Label* valueBoxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                return box;
        return nullptr;
    }

    // Mouse input enters through the window's peer, as the windowing system's
    // events do, so hit-testing, click counting and focus all take part.
    void click (juce::Component& target, juce::Point<int> position, int clicks = 1)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = peer->getComponent().getLocalPoint (&target, position).toFloat();
        auto time = juce::Time::currentTimeMillis();
        const auto send = [&] (int buttons)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer,
                                    juce::ModifierKeys (buttons), juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time++);
        };
        send (0);
        for (int i = 0; i < clicks; ++i)
        {
            send (juce::ModifierKeys::leftButtonModifier);
            send (0);
        }
    }

    void clickCentre (juce::Component& target) { click (target, target.getLocalBounds().getCentre()); }

    void typeKey (const juce::KeyPress& key)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (key);
    }

    // Edits the read-out as a user does: click it, type, press return.
    void typeIntoOutput (const juce::String& text)
    {
        ASSERT_NO_FATAL_FAILURE (clickCentre (*output));
        auto* field = output->getCurrentTextEditor();
        ASSERT_NE (field, nullptr) << "a click does not open the read-out for editing";
        ASSERT_TRUE (pumpUntil ([field] { return field->hasKeyboardFocus (true); }))
            << "the read-out's text field never gets the keyboard";
        typeKey (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        for (auto character : text)
            typeKey (juce::KeyPress (int (character), {}, character));
        typeKey (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([this] { return !output->isBeingEdited(); })) << "return does not close the field";
        pumpMessages (10);
    }

    OSKELDAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    std::map<juce::String, juce::Slider*> knobs;
    juce::Label* output = nullptr;
    juce::ImageButton* syncSwitch = nullptr;
};

using EditorLayout = EditorFixture;
using SyncSwitch = EditorFixture;
using OutputReadout = EditorFixture;
using Knobs = EditorFixture;
using EditorPicture = EditorFixture;
using EditorLifetime = EditorFixture;

//==============================================================================
TEST_F (EditorLayout, HasFixedSizeAndCannotBeResized)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), 800);
    EXPECT_EQ (window->getContentComponent()->getBounds().getHeight(), 400);
}

TEST_F (EditorLayout, ControlsSitOnTheirPlacesInTheArtwork)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    const std::map<juce::String, juce::Rectangle<int>> knobBounds{
        {delayID, {66, 75, 170, 170}}, {lfoID, {564, 75, 170, 170}},        {widthID, {149, 287, 80, 80}},
        {speedID, {255, 287, 80, 80}}, {speedSyncedID, {255, 287, 80, 80}}, {feedbackID, {360, 287, 80, 80}},
        {colorID, {466, 287, 80, 80}}, {mixID, {572, 287, 80, 80}}};
    for (const auto& [id, bounds] : knobBounds)
        EXPECT_EQ (knob (id).getBounds(), bounds) << id;
    EXPECT_EQ (output->getBounds(), juce::Rectangle<int> (680, 345, 65, 20));
    EXPECT_EQ (syncSwitch->getBounds(), juce::Rectangle<int> (348, 97, 40, 15));
}

TEST_F (EditorLayout, KnobsAreRotaryWithAnEditableValueAbove)
{
    struct Case
    {
        juce::String id;
        juce::String suffix;
        float value;
        juce::String shown;
    };
    const std::vector<Case> cases{
        {delayID, " ms", 12.5f, "12.50 ms"},   {lfoID, " ms", 4.0f, "4.00 ms"},
        {widthID, " deg", 90.0f, "90.00 deg"}, {speedID, " Hz", 0.2f, "0.20 Hz"},
        {speedSyncedID, "", 13.0f, "1/4"},     {speedSyncedID, "", 18.0f, "1 BAR"},
        {feedbackID, " %", 50.0f, "50.00 %"},  {colorID, " %", 100.0f, "100.00 %"},
        {mixID, " %", 25.0f, "25.00 %"},
    };

    ASSERT_NO_FATAL_FAILURE (openEditor());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& k = knob (c.id);
        EXPECT_EQ (k.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (k.getTextBoxPosition(), juce::Slider::TextBoxAbove);
        EXPECT_TRUE (k.isTextBoxEditable());
        EXPECT_EQ (k.getTextBoxWidth(), 80);
        EXPECT_EQ (k.getTextBoxHeight(), 20);
        EXPECT_EQ (k.getTextValueSuffix(), c.suffix);

        setFromHost (c.id, c.value);
        pumpMessages (10);
        auto* box = valueBoxOf (k);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getText(), c.shown);
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (0, 0, 80, 20).withCentre ({k.getWidth() / 2, 10}));
    }
}

//==============================================================================
TEST_F (SyncSwitch, ShowsTheSpeedKnobThatMatchesTheStateAtOpen)
{
    for (const bool synced : {false, true})
    {
        SCOPED_TRACE (synced ? "sync on" : "sync off");
        setFromHost (syncID, synced ? 1.0f : 0.0f);
        ASSERT_NO_FATAL_FAILURE (openEditor());
        EXPECT_EQ (knob (speedID).isVisible(), !synced);
        EXPECT_EQ (knob (speedSyncedID).isVisible(), synced);
        EXPECT_EQ (syncSwitch->getToggleState(), synced);
        closeEditor();
    }
}

TEST_F (SyncSwitch, ClickTogglesSyncAndSwapsTheKnobsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    ASSERT_LT (valueOf (syncID), 0.5f);
    for (const bool expected : {true, false})
    {
        SCOPED_TRACE (expected ? "first click" : "second click");
        ASSERT_NO_FATAL_FAILURE (clickCentre (*syncSwitch));
        // No message pumping here: the knobs must already have swapped.
        EXPECT_EQ (valueOf (syncID) > 0.5f, expected);
        EXPECT_EQ (syncSwitch->getToggleState(), expected);
        EXPECT_EQ (knob (speedID).isVisible(), !expected);
        EXPECT_EQ (knob (speedSyncedID).isVisible(), expected);
        pumpMessages (20);
    }
}

TEST_F (SyncSwitch, HostChangeSwapsTheKnobsWhileOpen)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    auto& sync = parameter (syncID);
    const auto shows = [this] (bool synced)
    {
        return syncSwitch->getToggleState() == synced && knob (speedID).isVisible() == !synced &&
               knob (speedSyncedID).isVisible() == synced;
    };

    // Hosts change parameters on the message thread and, with automation, on their audio thread.
    for (const bool fromAudioThread : {false, true})
    {
        for (const bool synced : {true, false})
        {
            SCOPED_TRACE (juce::String (fromAudioThread ? "audio" : "message") + " thread, sync " +
                          (synced ? "on" : "off"));
            const auto value = synced ? 1.0f : 0.0f;
            if (fromAudioThread)
                std::thread ([&sync, value] { sync.setValueNotifyingHost (value); }).join();
            else
                sync.setValueNotifyingHost (value);
            EXPECT_TRUE (pumpUntil ([&] { return shows (synced); }));
            pumpMessages (20);
            EXPECT_TRUE (shows (synced));
        }
    }
}

TEST_F (SyncSwitch, LooksAndFeelsLikeASwitch)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    EXPECT_TRUE (syncSwitch->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_TRUE (syncSwitch->getClickingTogglesState());

    const auto on = decodePng (BinaryData::toggle_on_png, BinaryData::toggle_on_pngSize);
    const auto off = decodePng (BinaryData::toggle_off_png, BinaryData::toggle_off_pngSize);
    EXPECT_TRUE (samePixels (syncSwitch->getDownImage(), on)) << "down";
    EXPECT_TRUE (samePixels (syncSwitch->getNormalImage(), off)) << "normal";
    EXPECT_TRUE (samePixels (syncSwitch->getOverImage(), off)) << "over";
}

//==============================================================================
TEST_F (OutputReadout, ShowsTheOutputLevelAtOpen)
{
    struct Case
    {
        float decibels;
        juce::String shown;
    };
    const std::vector<Case> cases{
        {0.0f, "0.00 dB"},    {-0.0f, "0.00 dB"}, {-0.004f, "0.00 dB"},  {0.004f, "0.00 dB"},
        {-0.01f, "-0.01 dB"}, {6.0f, "6.00 dB"},  {-24.0f, "-24.00 dB"}, {12.5f, "12.50 dB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decibels);
        setFromHost (outputID, c.decibels);
        ASSERT_NO_FATAL_FAILURE (openEditor());
        EXPECT_EQ (output->getText(), c.shown);
        closeEditor();
    }
}

TEST_F (OutputReadout, TypedTextSetsTheOutputLevel)
{
    struct Case
    {
        float before;
        juce::String typed;
        float decibels;
        juce::String shown;
    };
    const std::vector<Case> cases{
        {0.0f, "6", 6.0f, "6.00 dB"},        {6.0f, "abc", 0.0f, "0.00 dB"},    {0.0f, "-30", -24.0f, "-24.00 dB"},
        {0.0f, "30", 24.0f, "24.00 dB"},     {3.0f, "-0.0", 0.0f, "0.00 dB"},   {0.0f, "-7.5", -7.5f, "-7.50 dB"},
        {0.0f, "-0.01", -0.01f, "-0.01 dB"}, {0.0f, "2.5 dB", 2.5f, "2.50 dB"},
    };

    ASSERT_NO_FATAL_FAILURE (openEditor());
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("typed \"" + c.typed + "\"");
        setFromHost (outputID, c.before);
        output->setText ("?", juce::dontSendNotification);
        ASSERT_NO_FATAL_FAILURE (typeIntoOutput (c.typed));
        EXPECT_NEAR (valueOf (outputID), c.decibels, 1.0e-4f);
        EXPECT_EQ (output->getText(), c.shown);
    }
}

TEST_F (OutputReadout, HostChangeLeavesTheTextAsItWas)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    ASSERT_NO_FATAL_FAILURE (typeIntoOutput ("6"));
    ASSERT_EQ (output->getText(), "6.00 dB");

    setFromHost (outputID, -12.0f);
    std::thread ([this] { setFromHost (outputID, 18.0f); }).join();
    pumpMessages (100);
    EXPECT_FLOAT_EQ (valueOf (outputID), 18.0f);
    EXPECT_EQ (output->getText(), "6.00 dB");
}

//==============================================================================
TEST_F (Knobs, DoubleClickReturnsTheParameterToItsDefault)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    for (const auto& id : knobIDs())
    {
        SCOPED_TRACE (id);
        // Only one of the two speed knobs is on screen at a time.
        setFromHost (syncID, id == speedSyncedID ? 1.0f : 0.0f);
        pumpMessages (10);
        auto& p = parameter (id);
        const auto defaultValue = p.getDefaultValue();
        p.setValueNotifyingHost (defaultValue < 0.5f ? 0.8f : 0.2f);
        ASSERT_FALSE (juce::approximatelyEqual (p.getValue(), defaultValue));

        auto& k = knob (id);
        const auto dial = k.getLookAndFeel().getSliderLayout (k).sliderBounds.getCentre();
        ASSERT_NO_FATAL_FAILURE (click (k, dial, 2));
        pumpMessages (10);
        EXPECT_NEAR (p.getValue(), defaultValue, 1.0e-6f);
        EXPECT_NEAR (valueOf (id), p.convertFrom0to1 (defaultValue), 1.0e-4f);
    }
}

//==============================================================================
TEST_F (EditorPicture, EveryKnobFaceIsCentredOnItsKnob)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    const auto art = decodePng (BinaryData::background_png, BinaryData::background_pngSize);
    ASSERT_TRUE (art.isValid());
    const auto scale = art.getWidth() / editor->getWidth();
    ASSERT_EQ (scale, 2);
    ASSERT_EQ (art.getHeight(), editor->getHeight() * scale);

    const std::map<juce::String, juce::Colour> faces{
        {delayID, largeFace},       {lfoID, largeFace},      {widthID, smallFace}, {speedID, smallFace},
        {speedSyncedID, smallFace}, {feedbackID, smallFace}, {colorID, smallFace}, {mixID, smallFace}};
    for (const auto& [id, faceColour] : faces)
    {
        SCOPED_TRACE (id);
        auto& k = knob (id);
        // Where the look-and-feel draws the knob: its bounds less the value box on top.
        const auto dial = k.getLookAndFeel().getSliderLayout (k).sliderBounds + k.getPosition();
        EXPECT_EQ (dial, k.getBounds().withTrimmedTop (20));

        // The large faces are a little taller than their dials, so look a bit beyond.
        const auto searched = (dial.expanded (10) * scale).getIntersection (art.getBounds());
        double sumX = 0.0, sumY = 0.0;
        int count = 0;
        for (int y = searched.getY(); y < searched.getBottom(); ++y)
            for (int x = searched.getX(); x < searched.getRight(); ++x)
                if (art.getPixelAt (x, y) == faceColour)
                {
                    sumX += x + 0.5;
                    sumY += y + 0.5;
                    ++count;
                }

        const auto shortSide = std::min (dial.getWidth(), dial.getHeight()) * scale;
        ASSERT_GT (count, shortSide * shortSide / 4)
            << "no knob face of colour #" << faceColour.toDisplayString (false);
        const juce::Point<double> face{sumX / count / scale, sumY / count / scale};
        const auto centre = dial.toDouble().getCentre();
        // Within a pixel on each axis (plus the centroid's own rounding): the small faces
        // sit on whole editor pixels, one up and left of the dial centres.
        constexpr double tolerance = 1.01;
        EXPECT_LE (std::abs (face.x - centre.x), tolerance)
            << "face centred at " << face.toString() << ", knob at " << centre.toString();
        EXPECT_LE (std::abs (face.y - centre.y), tolerance)
            << "face centred at " << face.toString() << ", knob at " << centre.toString();
    }
}

TEST_F (EditorPicture, SnapshotShowsTheArtworkAndTheSwitchState)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    const auto switchCentre = syncSwitch->getBounds().getCentre();
    const juce::Point<int> leftEnd{switchCentre.x - 8, switchCentre.y};
    const juce::Point<int> rightEnd{switchCentre.x + 8, switchCentre.y};

    for (const bool synced : {false, true})
    {
        SCOPED_TRACE (synced ? "sync on" : "sync off");
        setFromHost (syncID, synced ? 1.0f : 0.0f);
        pumpMessages (20);

        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const juce::File file (synced ? juce::String (QUILLMOTH_EDITOR_SNAPSHOT_SYNC)
                                      : juce::String (QUILLMOTH_EDITOR_SNAPSHOT));
        file.deleteFile();
        {
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, stream));
        }
        const auto picture = juce::ImageFileFormat::loadFrom (file);
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 800, 400));

        for (const auto corner : {juce::Point<int> (2, 2), juce::Point<int> (797, 2), juce::Point<int> (2, 397),
                                  juce::Point<int> (797, 397)})
            EXPECT_TRUE (coloursMatch (picture.getPixelAt (corner.x, corner.y), ground)) << corner.toString();

        // Knob centres: the thumb runs on a ring around them, so they show the bare face.
        const auto faceAt = [&] (const juce::String& id)
        {
            auto& k = knob (id);
            const auto c = k.getLookAndFeel().getSliderLayout (k).sliderBounds.getCentre() + k.getPosition();
            return picture.getPixelAt (c.x, c.y);
        };
        EXPECT_TRUE (coloursMatch (faceAt (delayID), largeFace)) << "delay";
        EXPECT_TRUE (coloursMatch (faceAt (lfoID), largeFace)) << "lfo";
        EXPECT_TRUE (coloursMatch (faceAt (feedbackID), smallFace)) << "feedback";
        EXPECT_TRUE (coloursMatch (faceAt (mixID), smallFace)) << "mix";

        const auto knobEnd = synced ? rightEnd : leftEnd;
        const auto pillEnd = synced ? leftEnd : rightEnd;
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (knobEnd.x, knobEnd.y), white, 8)) << "switch knob";
        EXPECT_TRUE (
            coloursMatch (picture.getPixelAt (pillEnd.x, pillEnd.y), synced ? switchOnGreen : switchOffGrey, 8))
            << "switch body";
    }
}

TEST_F (EditorPicture, EditorSetsTheKnobColoursOnTheDefaultLook)
{
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto ids = {juce::Slider::thumbColourId, juce::Slider::rotarySliderOutlineColourId,
                      juce::Slider::rotarySliderFillColourId};
    for (const auto id : ids)
        look.setColour (id, juce::Colours::red);

    ASSERT_NO_FATAL_FAILURE (openEditor());
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (look.findColour (juce::Slider::rotarySliderOutlineColourId), juce::Colour (0x00FFFFFF));
    EXPECT_EQ (look.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0x00FFFFFF));
}

//==============================================================================
TEST_F (EditorLifetime, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    constexpr int blockSize = 256;
    processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    auto& sync = parameter (syncID);
    auto& level = parameter (outputID);
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            while (!stop.load())
            {
                for (int i = 0; i < blockSize; ++i, phase += 0.05)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.5f * static_cast<float> (std::sin (phase + ch)));
                processor.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (!std::isfinite (buffer.getSample (ch, i)))
                            finite = false;

                // Automation arrives on the audio thread while windows come and go.
                const auto n = ++blocks;
                if (n % 4 == 0)
                    sync.setValueNotifyingHost ((n / 4) % 2 == 0 ? 1.0f : 0.0f);
                if (n % 6 == 0)
                    level.setValueNotifyingHost (static_cast<float> (n % 100) / 100.0f);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_NO_FATAL_FAILURE (openEditor());
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        knob (mixID).setValue (round % 100, juce::sendNotificationSync);
        if (round % 5 == 0)
        {
            ASSERT_NO_FATAL_FAILURE (clickCentre (*syncSwitch));
        }
        pumpMessages (5);
        closeEditor();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
        pumpMessages (2);
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 50);
    EXPECT_TRUE (finite.load());
    EXPECT_NEAR (valueOf (mixID), 49.0f, 1.0e-3f);
}
} // namespace
