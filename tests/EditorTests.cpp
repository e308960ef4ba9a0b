/*
 * Tests the plug-in editor in real desktop windows, driving it the way a host and a user would.
 * Each test gets a fresh EditorFixture: a temporary HOME, a processor, and then, through
 * openEditor, the editor shown in a HostWindow, with its knobs, read-out and sync switch found by
 * behaviour rather than by name. Mouse and key input goes through the window's peer, and the
 * editor's state is read back through the processor's parameters, through snapshots compared with
 * the artwork, and through accessibility handlers. Any helper that touches controls needs
 * openEditor first. closeEditor must drop the window before the editor, and TearDown restores the
 * global desktop scale that one test changes.
 */
#include "BinaryData.h"
#include "MessageLoop.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ScreenGrab.h"
#include "X11Wake.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <vector>

namespace
{
// Reference colours for the picture checks. faceCentre looks for the two face colours exactly in
// the decoded artwork; snapshots only have to come within coloursMatch's tolerance.
const juce::Colour ground{0xFF00010F};
const juce::Colour largeFace{0xFF6A21C6};
const juce::Colour smallFace{0xFF114ADD};
const juce::Colour switchOffGrey{0xFF808080};
const juce::Colour switchOnGreen{0xFF00D54F};
const juce::Colour white{0xFFFFFFFF};

::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // Compares red, green and blue channel by channel and ignores alpha. With the default
    // tolerance of 3, a red of 0x6D against 0x6A passes and 0x6E fails.
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)) <= tolerance; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) &&
        near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    // toDisplayString (false) leaves out alpha, so the message shows six hex digits for each
    // colour.
    return ::testing::AssertionFailure() << "colour #" << actual.toDisplayString (false) << ", expected #"
                                         << expected.toDisplayString (false);
}

// Decodes an embedded PNG. If the data cannot be read the image is invalid and zero-sized, and
// faceCentre's size check then turns that into nullopt.
juce::Image decodePng (const void* data, int size) { return juce::ImageFileFormat::loadFrom (data, size_t (size)); }

::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected)
{
    // Sizes are compared first, so the pixel loop never reads outside either image.
    if (actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "size " << actual.getWidth() << "x" << actual.getHeight()
                                             << ", expected " << expected.getWidth() << "x" << expected.getHeight();
    // Scans row by row and reports only the first pixel that differs. Pixels must be exactly
    // equal, alpha included.
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            if (actual.getPixelAt (x, y) != expected.getPixelAt (x, y))
                return ::testing::AssertionFailure() << "pixels differ first at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// Mean of the strongest 1 % of brightness steps between neighbouring pixels: edges
// that a rendering keeps sharp are steep, edges that were scaled up are spread out.
double edgeContrast (const juce::Image& image)
{
    // Reads every pixel through one read-only BitmapData view instead of looking each one up on
    // the image.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto brightness = [&pixels] (int x, int y)
    {
        const auto c = pixels.getPixelColour (x, y);
        // Rec. 709 luma weights applied to channels from 0 to 255, so a brightness lies between 0
        // and 255.
        return 0.2126 * c.getRed() + 0.7152 * c.getGreen() + 0.0722 * c.getBlue();
    };
    // There is one entry for each pixel that has a right and a lower neighbour. Each entry adds
    // the horizontal and vertical differences, so a step lies between 0 and 510.
    std::vector<double> steps;
    steps.reserve (size_t (image.getWidth() * image.getHeight()));
    for (int y = 0; y + 1 < image.getHeight(); ++y)
        for (int x = 0; x + 1 < image.getWidth(); ++x)
        {
            const auto here = brightness (x, y);
            steps.push_back (std::abs (brightness (x + 1, y) - here) + std::abs (brightness (x, y + 1) - here));
        }
    // For a 1600 x 800 image there are 1599 · 799 = 1,277,601 steps, so the mean is taken over the
    // strongest 12,776 of them.
    const auto strongest = steps.size() / 100;
    // Partitions the vector so that the largest `strongest` values come first, in no particular
    // order. Only their sum is needed, so a full sort is not.
    std::nth_element (steps.begin(), steps.begin() + std::ptrdiff_t (strongest), steps.end(), std::greater<>());
    double sum = 0.0;
    for (size_t i = 0; i < strongest; ++i)
        sum += steps[i];
    return sum / double (strongest);
}

// Pictures are saved only so that people can look at them, so a file that cannot be opened is
// skipped without failing the test.
void savePng (const juce::Image& image, const juce::File& file)
{
    // The old file is deleted first because JUCE's FileOutputStream writes at the end of a file
    // that already exists.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

// Describes where focus ended up for failure messages: the type name as type_info::name gives it,
// the title if there is one, then the same for each parent up to the top, joined with " in ".
juce::String describeComponent (juce::Component& c)
{
    juce::String text = typeid (c).name();
    if (c.getTitle().isNotEmpty())
        text << " \"" << c.getTitle() << "\"";
    if (auto* parent = c.getParentComponent())
        text << " in " << describeComponent (*parent);
    return text;
}

// Built on first use: the identifiers live in another file, whose statics may not be ready yet.
const std::vector<juce::String>& knobIDs()
{
    // A function-local static is initialised on the first call, after the other file's statics.
    // There are eight knob IDs. The sync and output parameters are not in the list because the
    // switch and the read-out are found by type, and openEditor expects exactly this many sliders.
    static const std::vector<juce::String> ids{delayID,       lfoID,      widthID, speedID,
                                               speedSyncedID, feedbackID, colorID, mixID};
    return ids;
}

// Hosts an editor the way a plug-in host does: in a desktop window of its own.
class HostWindow final : public juce::DocumentWindow
{
public:
    // A DocumentWindow with no title-bar buttons (the 0) that is added to the desktop at once (the
    // true).
    explicit HostWindow (juce::Component& content)
        : juce::DocumentWindow ("Quillmoth Analog Flanger", juce::Colours::black, 0, true)
    {
        // JUCE draws the title bar itself, so the editor's position inside the peer component
        // comes from JUCE's own layout.
        setUsingNativeTitleBar (false);
        // Non-owned: the window never deletes the editor; the fixture's unique_ptr does. The true
        // sizes the window to fit the editor.
        setContentNonOwned (&content, true);
        setVisible (true);
    }

    // The close button does nothing, so the window lives until the fixture resets it.
    void closeButtonPressed() override {}
};

// A home folder of the test's own, so that the editor's remembered size neither comes
// from the user's settings nor leaks from one test into the next.
class TemporaryHome
{
public:
    // Picks a child of the temp directory whose name is not yet taken, so folders from earlier
    // runs or other tests do not collide with it.
    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("quillmoth-editor-home", {}, false))
        , previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        // The directory exists before HOME points at it, so anything writing settings under HOME
        // has somewhere to put them.
        folder.createDirectory();
        // The change is process-wide, so from here on anything that reads HOME, such as the
        // editor's size settings file, resolves inside the temporary folder.
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    // Puts HOME back before the folder is removed. An empty earlier value is treated as unset, so
    // a HOME that was set to an empty string ends up unset.
    ~TemporaryHome()
    {
        if (previous.isEmpty())
            unsetenv ("HOME");
        else
            setenv ("HOME", previous.toRawUTF8(), 1);
        // Removes everything the test wrote, including any remembered editor size.
        folder.deleteRecursively();
    }

    // Public so that the EditorSize tests can check that the settings file lies inside it.
    const juce::File folder;

private:
    // Read in the initialiser list, before the constructor body overwrites HOME.
    const juce::String previous;
};

// Members are built in declaration order, so HOME is replaced before the processor exists. They
// are destroyed in reverse, so the window goes before the editor and both go before the processor.
class EditorFixture : public ::testing::Test
{
protected:
    // Runs even when a test stops on a failed assertion. The global scale factor is process-wide,
    // so if it were not reset, a test that doubles it would change the sizes in every later test.
    void TearDown() override
    {
        closeEditor();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    // Opens the processor's editor in a window and finds its controls: each knob by
    // the parameter it moves, the read-out and the switch by their type.
    void openEditor()
    {
        // createEditorIfNeeded hands back the processor's active editor if there is one, so the
        // previous editor must have been closed first; the SyncSwitch and OutputReadout loops call
        // closeEditor before reopening.
        editor.reset (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor);
        // Waits until the editor is on screen and has a peer. Asserting on the result turns a
        // window that never appears into a clear failure instead of a null peer further down.
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }))
            << "the editor's window never came up";
        // The window takes the keyboard as it shows. Have JUCE see that now, not in the
        // middle of a test, where it would move the focus from a control to the window.
        auto* peer = editor->getPeer();
        // Focus is awaited here and then the wake event is sent, followed by 20 message pumps, so
        // the peer's change of focus is handled before any control is looked up or focused.
        ASSERT_TRUE (pumpUntil ([peer] { return peer->isFocused(); })) << "the window never gets the keyboard";
        quillmoth_test::sendWakeEvent ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
        pumpMessages (20);

        // Clears pointers from an earlier open, so that a second openEditor in the same test never
        // keeps pointers into a deleted editor.
        knobs.clear();
        output = nullptr;
        syncSwitch = nullptr;
        std::vector<juce::Slider*> sliders;
        // Only the editor's direct children are scanned. A knob's value box is a Label inside its
        // slider, so it is not mistaken for the read-out.
        for (auto* child : editor->getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                sliders.push_back (slider);
            else if (auto* button = dynamic_cast<juce::ImageButton*> (child))
            {
                // Exactly one ImageButton and one Label may sit directly in the editor; a second
                // of either fails the open.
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
        // The slider count must equal the eight knob IDs before each one is matched to a
        // parameter.
        ASSERT_EQ (sliders.size(), knobIDs().size());

        // Each knob is identified by behaviour: the parameter is moved, and the one slider whose
        // value changes is its knob. Nothing is pumped in between, so a slider counts only if it
        // follows the parameter at once on this thread.
        for (const auto& id : knobIDs())
        {
            auto& probed = parameter (id);
            const auto before = probed.getValue();
            std::vector<double> values;
            for (auto* slider : sliders)
                values.push_back (slider->getValue());
            // Moves the normalised value to the far side of 0.5, so it always changes by at least
            // 0.4. For example, 0.5 goes to 0.1 and 0.3 goes to 0.9.
            probed.setValueNotifyingHost (before < 0.5f ? 0.9f : 0.1f);
            juce::Slider* moved = nullptr;
            for (size_t i = 0; i < sliders.size(); ++i)
            {
                // Any change at all counts. Every slider's value was recorded just before the
                // parameter moved.
                if (juce::exactlyEqual (sliders[i]->getValue(), values[i]))
                    continue;
                // A parameter that moves two sliders is refused, because the knob map needs one
                // slider per ID.
                ASSERT_EQ (moved, nullptr) << "two knobs follow " << id;
                moved = sliders[i];
            }
            // The parameter is restored before the check that a knob followed, so the value is
            // back even when that check fails.
            probed.setValueNotifyingHost (before);
            ASSERT_NE (moved, nullptr) << "no knob follows " << id;
            // speed and speedSynced each get their own slider, and a hidden slider still follows
            // its parameter.
            knobs[id] = moved;
        }
    }

    void closeEditor()
    {
        // The window is destroyed first: it holds the editor as non-owned content and must not
        // outlive it. The Lifetime test checks that this leaves the processor with no active
        // editor.
        window.reset();
        editor.reset();
    }

    // Throws rather than using ASSERT_*, because gtest's fatal assertions only work in functions
    // returning void. gtest reports the uncaught exception as a failure of the test.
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
        // Hosts send normalised values. convertTo0to1 maps a plain value in the parameter's own
        // units, such as 12.5 for the delay in ms, into 0..1 through the parameter's range.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // The raw value is in plain units (ms, dB, %), not normalised, and is read from the tree's
    // atomic.
    float valueOf (const juce::String& id) { return processor.parameterTree.getRawParameterValue (id)->load(); }

    // map::at throws std::out_of_range for an ID that openEditor did not match to a slider,
    // including any call made before openEditor.
    juce::Slider& knob (const juce::String& id) { return *knobs.at (id); }

    // The first Label child of a slider is its value box; a slider without a text box gives null.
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
        // The position is converted from the target's coordinates into those of the peer's
        // top-level component. That path includes any transform, so scaled editors are hit in the
        // right place.
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = peer->getComponent().getLocalPoint (&target, position).toFloat();
        // Each event takes the next millisecond, so timestamps are distinct and rising, and two
        // clicks sent this way fall well within JUCE's double-click interval.
        auto time = juce::Time::currentTimeMillis();
        const auto send = [&] (int buttons)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer,
                                    juce::ModifierKeys (buttons), juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time++);
        };
        // A move with no button held comes first, so the mouse is over the target before the
        // press, as with a real pointer.
        send (0);
        // One press and one release per click. With clicks = 2 the second pair arrives 2 ms after
        // the first, which JUCE counts as a double-click.
        for (int i = 0; i < clicks; ++i)
        {
            send (juce::ModifierKeys::leftButtonModifier);
            send (0);
        }
    }

    void clickCentre (juce::Component& target) { click (target, target.getLocalBounds().getCentre()); }

    // The key goes through the peer, which passes it to the focused component as a system key
    // event would. A test must therefore have focus where it wants the key.
    void typeKey (const juce::KeyPress& key)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (key);
    }

    // Edits the read-out as a user does: click it, type, press return.
    void typeIntoOutput (const juce::String& text)
    {
        // A single click must open the label's text editor; the next line fails if it does not.
        ASSERT_NO_FATAL_FAILURE (clickCentre (*output));
        auto* field = output->getCurrentTextEditor();
        ASSERT_NE (field, nullptr) << "a click does not open the read-out for editing";
        ASSERT_TRUE (pumpUntil ([field] { return field->hasKeyboardFocus (true); }))
            << "the read-out's text field never gets the keyboard";
        // Ctrl+A selects the text already there, so the typed characters replace it instead of
        // being added to it.
        typeKey (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        // Each character is sent as both key code and text character, as the windowing system
        // reports typed text.
        for (auto character : text)
            typeKey (juce::KeyPress (int (character), {}, character));
        // Return commits the edit. The label then leaves edit mode, and the loop waits for that
        // before pumping a little more.
        typeKey (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([this] { return !output->isBeingEdited(); })) << "return does not close the field";
        pumpMessages (10);
    }

    // The first ResizableCornerComponent among the editor's children, or null when the editor has
    // none.
    juce::ResizableCornerComponent* resizeCorner() const
    {
        for (auto* child : editor->getChildren())
            if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
                return corner;
        return nullptr;
    }

    // Drags with the left button held, in a few steps, as a hand does.
    void drag (juce::Component& target, juce::Point<int> from, juce::Point<int> by)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto start = peer->getComponent().getLocalPoint (&target, from).toFloat();
        auto time = juce::Time::currentTimeMillis();
        const auto send = [&] (juce::Point<float> at, int buttons)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time++);
        };
        send (start, 0);
        send (start, juce::ModifierKeys::leftButtonModifier);
        constexpr int steps = 4;
        for (int i = 1; i <= steps; ++i)
            send (start + by.toFloat() * (float (i) / steps), juce::ModifierKeys::leftButtonModifier);
        send (start + by.toFloat(), 0);
        // Pumping after the release lets the editor and the window apply the new size before the
        // test reads it.
        pumpMessages (20);
    }

    // Resizes the editor from its corner by the given distance.
    void dragCornerBy (juce::Point<int> by)
    {
        auto* corner = resizeCorner();
        ASSERT_NE (corner, nullptr) << "no resize corner";
        ASSERT_TRUE (corner->isVisible());
        // Drags from the middle of the corner component, so the press lands on the grip itself.
        ASSERT_NO_FATAL_FAILURE (drag (*corner, corner->getLocalBounds().getCentre(), by));
    }

    // Where a knob's dial turns, in the editor's pixels.
    juce::Point<float> dialCentre (const juce::String& id)
    {
        auto& k = knob (id);
        // sliderBounds is the dial's area in the knob's own coordinates, the knob less its value
        // box. getLocalPoint converts it into the editor's coordinates, including any scale on the
        // knob.
        const auto local = k.getLookAndFeel().getSliderLayout (k).sliderBounds.toFloat().getCentre();
        return editor->getLocalPoint (&k, local);
    }

    // The centre of a knob's painted face in the artwork, in units of the artwork's own
    // 800 x 400, measured on the sharpest rendering around where the knob sits at that size.
    std::optional<juce::Point<double>> faceCentre (const juce::String& id)
    {
        // Decoded once for the whole test run: the 2x artwork, which should be 1600 x 800.
        static const auto art = decodePng (BinaryData::background_2x_png, BinaryData::background_2x_pngSize);
        constexpr int artScale = 2;
        // Any other size gives nullopt, and the callers' ASSERT_TRUE on has_value fails.
        if (art.getWidth() != 800 * artScale || art.getHeight() != 400 * artScale)
            return std::nullopt;
        // The delay and LFO knobs have the large faces; the other six have small ones.
        const auto colour = (id == delayID || id == lfoID) ? largeFace : smallFace;

        auto& k = knob (id);
        // Knob bounds are read as artwork units, which holds at any editor size only if scaling is
        // applied as a transform; callers scale the result by width / 800. For delay the dial is
        // (66, 95, 170, 150).
        const auto dialInArtwork = k.getLookAndFeel().getSliderLayout (k).sliderBounds + k.getBounds().getPosition();
        // The large faces are a little taller than their dials, so look a bit beyond.
        const auto searched = (dialInArtwork.expanded (10) * artScale).getIntersection (art.getBounds());
        double sumX = 0.0, sumY = 0.0;
        int count = 0;
        for (int y = searched.getY(); y < searched.getBottom(); ++y)
            for (int x = searched.getX(); x < searched.getRight(); ++x)
                if (art.getPixelAt (x, y) == colour)
                {
                    // Adds 0.5 so the centroid is taken from pixel centres, not their top-left
                    // corners.
                    sumX += x + 0.5;
                    sumY += y + 0.5;
                    ++count;
                }
        // A face has to cover more than a quarter of the short side squared. For delay that is 150
        // · 2 = 300 pixels, so more than 22,500 matching pixels are needed, or the result is
        // nullopt.
        const auto shortSide = std::min (dialInArtwork.getWidth(), dialInArtwork.getHeight()) * artScale;
        if (count <= shortSide * shortSide / 4)
            return std::nullopt;
        // Divides by the art scale to give a position in the artwork's 800 x 400 units.
        return juce::Point<double>{sumX / count / artScale, sumY / count / artScale};
    }

    // Declared first, so it is built before the processor and taken apart after everything else.
    TemporaryHome home;
    OSKELDAudioProcessor processor;
    // Owns the editor. HostWindow only shows it, so closeEditor must reset the window first.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    // Filled by openEditor with one entry per knob ID. The pointers belong to the editor and are
    // valid only while it is open.
    std::map<juce::String, juce::Slider*> knobs;
    // Both point into the current editor and are reset at the start of each openEditor.
    juce::Label* output = nullptr;
    juce::ImageButton* syncSwitch = nullptr;
};

using EditorLayout = EditorFixture;
using SyncSwitch = EditorFixture;
using OutputReadout = EditorFixture;
using Knobs = EditorFixture;
using EditorPicture = EditorFixture;
using EditorLifetime = EditorFixture;
using EditorSize = EditorFixture;

//==============================================================================
TEST_F (EditorLayout, OpensAtTheArtworkSizeAndResizesKeepingItsProportions)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    // With a fresh HOME there is no remembered size, so the editor must open at the artwork's 800
    // x 400.
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 800, 400));
    EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), 800);
    EXPECT_TRUE (editor->isResizable()) << "a host would not offer to resize the window";

    struct Case
    {
        juce::Point<int> drag;
        juce::Rectangle<int> expected; // empty: any size in the limits
    };
    // Dragging by (800, 400) doubles the size to 1600 x 800. (3000, 1500) is held at the largest
    // size, 2400 x 1200, and (-500, -300) at the smallest, 600 x 300. For the lopsided drags,
    // which axis wins is left open; only the 2:1 ratio and the limits are checked.
    const std::vector<Case> cases{
        {{800, 400}, {1600, 800}},
        {{3000, 1500}, {2400, 1200}},
        {{-500, -300}, {600, 300}},
        {{300, 0}, {}},
        {{0, 110}, {}},
        {{-150, 170}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("corner dragged by " + c.drag.toString());
        // Every case starts again from 800 x 400, so the drags do not add up.
        editor->setSize (800, 400);
        pumpMessages (10);
        ASSERT_NO_FATAL_FAILURE (dragCornerBy (c.drag));
        const auto size = editor->getLocalBounds();
        EXPECT_NE (size, juce::Rectangle<int> (0, 0, 800, 400)) << "the corner does not resize";
        if (!c.expected.isEmpty())
        {
            EXPECT_EQ (size, c.expected);
        }
        // Width must be within one pixel of twice the height. A 1234-wide editor, for example,
        // must be 616 to 618 tall.
        EXPECT_NEAR (size.getWidth(), 2 * size.getHeight(), 1) << size.toString();
        EXPECT_GE (size.getWidth(), 600);
        EXPECT_LE (size.getWidth(), 2400);
        // The window's content must have followed the editor's new width.
        EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), size.getWidth()) << "the window lags";
    }

    // A host asks through the editor's constrainer.
    for (const auto& asked : {juce::Rectangle<int> (0, 0, 2000, 400), juce::Rectangle<int> (0, 0, 100, 900),
                              juce::Rectangle<int> (0, 0, 5000, 5000)})
    {
        SCOPED_TRACE ("host asks for " + asked.toString());
        editor->setBoundsConstrained (asked);
        EXPECT_NEAR (editor->getWidth(), 2 * editor->getHeight(), 1);
        EXPECT_GE (editor->getWidth(), 600);
        EXPECT_LE (editor->getWidth(), 2400);
    }
}

TEST_F (EditorLayout, ControlsSitOnTheirPlacesInTheArtwork)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    // Bounds in the 800 x 400 layout. The two speed knobs share one place, because only one of
    // them is shown at a time.
    const std::map<juce::String, juce::Rectangle<int>> knobBounds{
        {delayID, {66, 75, 170, 170}}, {lfoID, {564, 75, 170, 170}},        {widthID, {149, 287, 80, 80}},
        {speedID, {255, 287, 80, 80}}, {speedSyncedID, {255, 287, 80, 80}}, {feedbackID, {360, 287, 80, 80}},
        {colorID, {466, 287, 80, 80}}, {mixID, {572, 287, 80, 80}}};
    for (const auto& [id, bounds] : knobBounds)
        EXPECT_EQ (knob (id).getBounds(), bounds) << id;
    EXPECT_EQ (output->getBounds(), juce::Rectangle<int> (680, 345, 65, 20));
    EXPECT_EQ (syncSwitch->getBounds(), juce::Rectangle<int> (348, 97, 40, 15));
}

TEST_F (EditorLayout, ControlsScaleWithTheWindowAndStayOnTheArtwork)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    // Face centres are measured once, at the opening size, in artwork units, and are then scaled
    // for each width.
    std::map<juce::String, juce::Point<double>> faces;
    for (const auto& id : knobIDs())
    {
        const auto face = faceCentre (id);
        ASSERT_TRUE (face.has_value()) << "no painted face for " << id;
        faces[id] = *face;
    }
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> fixedControls{
        {output, {680, 345, 65, 20}},
        {syncSwitch, {348, 97, 40, 15}},
    };
    // True when every edge of the two rectangles lies within one pixel.
    const auto near = [] (juce::Rectangle<double> actual, juce::Rectangle<double> expected)
    {
        constexpr double pixel = 1.0;
        return std::abs (actual.getX() - expected.getX()) <= pixel &&
               std::abs (actual.getY() - expected.getY()) <= pixel &&
               std::abs (actual.getRight() - expected.getRight()) <= pixel &&
               std::abs (actual.getBottom() - expected.getBottom()) <= pixel;
    };

    // 1234 gives a scale of 1.5425, a size that is not a round multiple of the artwork.
    for (const int width : {600, 800, 1000, 1234, 1600, 2400})
    {
        SCOPED_TRACE ("width " + juce::String (width));
        // The height is half the width, so the constrainer should grant the request exactly; for
        // example, 1234 x 617.
        editor->setBoundsConstrained ({0, 0, width, width / 2});
        pumpMessages (10);
        ASSERT_EQ (editor->getWidth(), width);
        const double scale = width / 800.0;

        for (const auto& [id, face] : faces)
        {
            SCOPED_TRACE (id);
            // Within a pixel on each axis at every size, as at 800 x 400: the offset
            // there between a whole-pixel dial and its face does not grow with the scale.
            const auto centre = dialCentre (id).toDouble();
            // Scales the face's artwork position into editor pixels at this width; at 1200 wide,
            // for example, the factor is 1.5.
            const auto spot = face * scale;
            // One pixel, plus room for floating-point rounding of the centroid.
            constexpr double tolerance = 1.01;
            EXPECT_LE (std::abs (centre.x - spot.x), tolerance)
                << "dial " << centre.toString() << ", face " << spot.toString();
            EXPECT_LE (std::abs (centre.y - spot.y), tolerance)
                << "dial " << centre.toString() << ", face " << spot.toString();

            auto& k = knob (id);
            // getLocalArea includes the knob's transform, so this is the area it covers on screen.
            // An 80-wide knob should cover 120 pixels at 1200 wide.
            const auto area = editor->getLocalArea (&k, k.getLocalBounds().toFloat());
            EXPECT_NEAR (area.getWidth(), k.getWidth() * scale, 1.0);
            EXPECT_NEAR (area.getHeight(), k.getHeight() * scale, 1.0);
            // The value above grows with the knob, text and all.
            auto* box = valueBoxOf (k);
            ASSERT_NE (box, nullptr);
            const auto boxArea = editor->getLocalArea (box, box->getLocalBounds().toFloat());
            // The 20-pixel value box must scale as well, to 30 pixels at 1200 wide, and stay
            // centred over its knob.
            EXPECT_NEAR (boxArea.getHeight(), 20 * scale, 1.0);
            EXPECT_NEAR (boxArea.getCentreX(), area.getCentreX(), 1.0);
        }
        for (const auto& [control, bounds] : fixedControls)
        {
            ASSERT_NE (control, nullptr);
            const auto area = editor->getLocalArea (control, control->getLocalBounds().toFloat());
            // The read-out and the switch must scale the same way to within a pixel, for example
            // (1020, 517.5, 97.5, 30) at 1200 wide.
            EXPECT_TRUE (near (area.toDouble(), bounds.toDouble() * scale))
                << control->getTitle() << " at " << area.toString() << ", expected "
                << (bounds.toDouble() * scale).toString();
        }

        // The artwork scales with them: the bare face shows at the middle of every dial.
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        for (const auto& id : {delayID, lfoID, widthID, feedbackID, colorID, mixID})
        {
            const auto centre = dialCentre (id).roundToInt();
            const auto expected = (id == delayID || id == lfoID) ? largeFace : smallFace;
            // The pixel at each dial's centre must show bare face colour, which it can only do if
            // artwork and knob moved together.
            EXPECT_TRUE (coloursMatch (shot.getPixelAt (centre.x, centre.y), expected)) << id;
        }
    }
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
    // Values are shown with two decimals and the suffix. The synced speed shows a note length for
    // its index (13 as "1/4", 18 as "1 BAR"), as the processor's text function gives it.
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

        // The value is set from the host side, and pumping lets the value box show the new text.
        setFromHost (c.id, c.value);
        pumpMessages (10);
        auto* box = valueBoxOf (k);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getText(), c.shown);
        // The box is 80 x 20, centred at the top of the knob. For an 80-wide knob that is (0, 0,
        // 80, 20); for a 170-wide one it is (45, 0, 80, 20).
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (0, 0, 80, 20).withCentre ({k.getWidth() / 2, 10}));
    }
}

//==============================================================================
TEST_F (SyncSwitch, ShowsTheSpeedKnobThatMatchesTheStateAtOpen)
{
    for (const bool synced : {false, true})
    {
        SCOPED_TRACE (synced ? "sync on" : "sync off");
        // Set before the editor exists, so the editor has to read the state as it is built.
        setFromHost (syncID, synced ? 1.0f : 0.0f);
        ASSERT_NO_FATAL_FAILURE (openEditor());
        EXPECT_EQ (knob (speedID).isVisible(), !synced);
        EXPECT_EQ (knob (speedSyncedID).isVisible(), synced);
        EXPECT_EQ (syncSwitch->getToggleState(), synced);
        // Closed inside the loop so that the next openEditor builds a new editor instead of
        // getting this one back.
        closeEditor();
    }
}

TEST_F (SyncSwitch, ClickTogglesSyncAndSwapsTheKnobsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    // The sync parameter starts off, so the first click has to turn it on.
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
        // Pumping between clicks lets anything the click queued run before the second click.
        pumpMessages (20);
    }
}

TEST_F (SyncSwitch, HostChangeSwapsTheKnobsWhileOpen)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    auto& sync = parameter (syncID);
    // True only when the switch and both knobs all agree with the given sync state.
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
            // The thread is joined before the check, so the change has been made from another
            // thread. The editor can only pick it up through the message loop, which pumpUntil
            // runs.
            if (fromAudioThread)
                std::thread ([&sync, value] { sync.setValueNotifyingHost (value); }).join();
            else
                sync.setValueNotifyingHost (value);
            // After the state appears, 20 more pumps and a second check make sure no late update
            // flips it back.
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
    // The on picture is used for the down state, the off picture for normal and hover, and both
    // must match the embedded PNGs pixel for pixel.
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
    // Values within 0.005 dB of zero show as "0.00 dB", and negative zero and -0.004 show without
    // a minus sign, while -0.01 keeps its sign.
    const std::vector<Case> cases{
        {0.0f, "0.00 dB"},    {-0.0f, "0.00 dB"}, {-0.004f, "0.00 dB"},  {0.004f, "0.00 dB"},
        {-0.01f, "-0.01 dB"}, {6.0f, "6.00 dB"},  {-24.0f, "-24.00 dB"}, {12.5f, "12.50 dB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decibels);
        // Set before opening, so the read-out has to take its text from the state when it is
        // built.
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
    // Text that is not a number ("abc") gives 0 dB. -30 and 30 are held at the -24 and 24 dB
    // limits. A unit after the number ("2.5 dB") is accepted.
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
        // Overwrites the text with "?" so the check below can only pass if the read-out writes its
        // text again after the edit.
        output->setText ("?", juce::dontSendNotification);
        ASSERT_NO_FATAL_FAILURE (typeIntoOutput (c.typed));
        // The parameter is checked in dB, to within 1e-4.
        EXPECT_NEAR (valueOf (outputID), c.decibels, 1.0e-4f);
        EXPECT_EQ (output->getText(), c.shown);
    }
}

TEST_F (OutputReadout, HostChangeLeavesTheTextAsItWas)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    ASSERT_NO_FATAL_FAILURE (typeIntoOutput ("6"));
    ASSERT_EQ (output->getText(), "6.00 dB");

    // One host change on the message thread and one from another thread. Afterwards the value is
    // 18 dB, but the read-out must keep the "6.00 dB" typed before.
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
        // Moves the normalised value to the other side of 0.5 from the default, so the
        // double-click has a visible distance to undo.
        p.setValueNotifyingHost (defaultValue < 0.5f ? 0.8f : 0.2f);
        ASSERT_FALSE (juce::approximatelyEqual (p.getValue(), defaultValue));

        auto& k = knob (id);
        // sliderBounds is in the knob's own coordinates, which is what click expects.
        const auto dial = k.getLookAndFeel().getSliderLayout (k).sliderBounds.getCentre();
        ASSERT_NO_FATAL_FAILURE (click (k, dial, 2));
        pumpMessages (10);
        EXPECT_NEAR (p.getValue(), defaultValue, 1.0e-6f);
        // The plain value must equal the default's plain value as well; for example, the default
        // normalised value mapped back through convertFrom0to1.
        EXPECT_NEAR (valueOf (id), p.convertFrom0to1 (defaultValue), 1.0e-4f);
    }
}

TEST_F (Knobs, ReturnOpensTheValueBoxForTyping)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    auto& k = knob (mixID);
    // Focus is given directly, without a click, so that only Return can open the value box.
    k.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&k] { return k.hasKeyboardFocus (false); }));
    typeKey (juce::KeyPress (juce::KeyPress::returnKey));
    auto* box = valueBoxOf (k);
    ASSERT_NE (box, nullptr);
    auto* field = box->getCurrentTextEditor();
    ASSERT_NE (field, nullptr) << "Return does not open the value box";
    ASSERT_TRUE (pumpUntil ([field] { return field->hasKeyboardFocus (true); }));
    typeKey (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
    // After Ctrl+A, "30" replaces the box's text, and Return commits it to the mix parameter.
    for (auto character : juce::String ("30"))
        typeKey (juce::KeyPress (int (character), {}, character));
    typeKey (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (10);
    EXPECT_NEAR (valueOf (mixID), 30.0f, 1.0e-4f);
}

//==============================================================================
TEST_F (EditorPicture, EveryKnobFaceIsCentredOnItsKnob)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    for (const auto& id : knobIDs())
    {
        SCOPED_TRACE (id);
        auto& k = knob (id);
        // Where the look-and-feel draws the knob: its bounds less the value box on top.
        const auto dial = k.getLookAndFeel().getSliderLayout (k).sliderBounds + k.getPosition();
        // The look-and-feel must place the dial as the knob's bounds without the 20-pixel value
        // box on top. For delay that is (66, 95, 170, 150).
        EXPECT_EQ (dial, k.getBounds().withTrimmedTop (20));

        const auto face = faceCentre (id);
        ASSERT_TRUE (face.has_value());
        const auto centre = dial.toDouble().getCentre();
        // Within a pixel on each axis (plus the centroid's own rounding): the small faces
        // sit on whole editor pixels, one up and left of the dial centres.
        constexpr double tolerance = 1.01;
        // Both the face and the dial centre are in the 800 x 400 artwork units here.
        EXPECT_LE (std::abs (face->x - centre.x), tolerance)
            << "face centred at " << face->toString() << ", knob at " << centre.toString();
        EXPECT_LE (std::abs (face->y - centre.y), tolerance)
            << "face centred at " << face->toString() << ", knob at " << centre.toString();
    }
}

TEST_F (EditorPicture, SnapshotShowsTheArtworkAndTheSwitchState)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    // The switch sits at (348, 97, 40, 15), so its centre is near (368, 104); the two ends tested
    // lie 8 pixels to either side.
    const auto switchCentre = syncSwitch->getBounds().getCentre();
    const juce::Point<int> leftEnd{switchCentre.x - 8, switchCentre.y};
    const juce::Point<int> rightEnd{switchCentre.x + 8, switchCentre.y};

    for (const bool synced : {false, true})
    {
        SCOPED_TRACE (synced ? "sync on" : "sync off");
        setFromHost (syncID, synced ? 1.0f : 0.0f);
        pumpMessages (20);

        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        // The file paths come from compile definitions, and each picture is kept for people to
        // inspect.
        const juce::File file (synced ? juce::String (QUILLMOTH_EDITOR_SNAPSHOT_SYNC)
                                      : juce::String (QUILLMOTH_EDITOR_SNAPSHOT));
        // Deleted first because FileOutputStream appends to an existing file.
        file.deleteFile();
        {
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, stream));
        }
        // Reads back the PNG just written, so the checks below cover the saved file.
        const auto picture = juce::ImageFileFormat::loadFrom (file);
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 800, 400));

        // The bottom-right corner holds the resize grip.
        for (const auto corner : {juce::Point<int> (2, 2), juce::Point<int> (797, 2), juce::Point<int> (2, 397),
                                  juce::Point<int> (777, 397)})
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

        // The white knob of the switch sits at the right end when synced and at the left end
        // otherwise. The other end shows the body, green when on and grey when off.
        const auto knobEnd = synced ? rightEnd : leftEnd;
        const auto pillEnd = synced ? leftEnd : rightEnd;
        // A wider tolerance of 8 for the small switch artwork.
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (knobEnd.x, knobEnd.y), white, 8)) << "switch knob";
        EXPECT_TRUE (
            coloursMatch (picture.getPixelAt (pillEnd.x, pillEnd.y), synced ? switchOnGreen : switchOffGrey, 8))
            << "switch body";
    }
}

// A large window draws the artwork rendered for its size, not a small one blown up.
TEST_F (EditorPicture, LargeWindowsAndDenseDisplaysAreSharp)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    // The editor at 800 x 400, captured at scale 1.
    const auto small = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // What a display at twice the density shows of the same 800 x 400 window.
    const auto dense = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
    // The 1600 x 800 request has exactly the 2:1 ratio and lies within the limits, so it is
    // granted unchanged.
    editor->setBoundsConstrained ({0, 0, 1600, 800});
    pumpMessages (20);
    const auto large = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (large.getBounds(), juce::Rectangle<int> (0, 0, 1600, 800));
    ASSERT_EQ (dense.getBounds(), large.getBounds());
    savePng (large, juce::File (QUILLMOTH_EDITOR_SNAPSHOT_LARGE));

    // The 800 x 400 picture resampled to 1600 x 800: the score of an image that was merely
    // enlarged.
    const auto blownUp = small.rescaled (1600, 800, juce::Graphics::highResamplingQuality);
    const auto blurred = edgeContrast (blownUp);
    const auto sharp = edgeContrast (large);
    const auto denseSharp = edgeContrast (dense);
    std::cout << "edge contrast: 800 x 400 scaled up " << blurred << ", 1600 x 800 " << sharp << ", 800 x 400 at 2x "
              << denseSharp << std::endl;
    // Sharp renderings must score at least 30 % higher on edge contrast than the enlarged one.
    constexpr double clearlySharper = 1.3;
    EXPECT_GT (sharp, clearlySharper * blurred);
    EXPECT_GT (denseSharp, clearlySharper * blurred);
    // A 2x snapshot and a 1600-wide window should render alike, so their scores must agree to
    // within 10 %.
    EXPECT_NEAR (denseSharp / sharp, 1.0, 0.1) << "a dense display should look like the large window";
}

// The same through the window system: the window scaled by two, read back from the X server.
TEST_F (EditorPicture, WindowAtDoubleScaleShowsTheSharpArtwork)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    // The enlarged comparison image is made before the scale changes, at the normal factor of 1.
    const auto blownUp = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f)
                             .rescaled (1600, 800, juce::Graphics::highResamplingQuality);
    closeEditor();

    // Doubles the desktop's logical-to-physical scale for every window opened from here on;
    // TearDown sets it back to 1.
    juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
    ASSERT_NO_FATAL_FAILURE (openEditor());
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 800, 400)) << "the editor itself keeps its size";
    pumpMessages (300);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto screen = quillmoth_test::grabWindow (reinterpret_cast<unsigned long> (peer->getNativeHandle()));
    ASSERT_TRUE (screen.isValid()) << "the window could not be read back";
    // The editor's area inside the peer's component, so that any title-bar offset is left out of
    // the crop.
    const auto inWindow = peer->getComponent().getLocalArea (editor.get(), editor->getLocalBounds());
    // Physical pixels per logical one, from the captured width over the component's width; it
    // should be 2.
    const auto physical = double (screen.getWidth()) / peer->getComponent().getWidth();
    ASSERT_NEAR (physical, 2.0, 0.01) << "the window is " << screen.getWidth() << " pixels wide";
    // Scales the editor's area into physical pixels and crops it out of the capture, which should
    // give 1600 x 800.
    const auto shown = screen.getClippedImage ((inWindow.toDouble() * physical).toNearestInt());
    ASSERT_EQ (shown.getBounds(), juce::Rectangle<int> (0, 0, 1600, 800));
    savePng (shown, juce::File (QUILLMOTH_EDITOR_SNAPSHOT_2X));

    for (const auto& id : {delayID, mixID})
    {
        // The dial centre in logical pixels times 2 is where it falls on screen.
        const auto centre = (dialCentre (id) * 2.0f).roundToInt();
        EXPECT_TRUE (coloursMatch (shown.getPixelAt (centre.x, centre.y), id == delayID ? largeFace : smallFace)) << id;
    }
    const auto blurred = edgeContrast (blownUp);
    const auto sharp = edgeContrast (shown);
    std::cout << "edge contrast on screen at 2x: " << sharp << ", 800 x 400 scaled up " << blurred << std::endl;
    EXPECT_GT (sharp, 1.3 * blurred);
}

TEST_F (EditorPicture, EditorSetsTheKnobColoursOnTheDefaultLook)
{
    // The default look-and-feel is shared by the whole process. Painting the three colours red
    // first makes the test show that the editor sets them itself.
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto ids = {juce::Slider::thumbColourId, juce::Slider::rotarySliderOutlineColourId,
                      juce::Slider::rotarySliderFillColourId};
    for (const auto id : ids)
        look.setColour (id, juce::Colours::red);

    ASSERT_NO_FATAL_FAILURE (openEditor());
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId), juce::Colour (0xFFFFFFFF));
    // The thumb is opaque white, and the outline and fill are fully transparent white (alpha 0),
    // so only the thumb is drawn over the artwork.
    EXPECT_EQ (look.findColour (juce::Slider::rotarySliderOutlineColourId), juce::Colour (0x00FFFFFF));
    EXPECT_EQ (look.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0x00FFFFFF));
}

//==============================================================================
TEST_F (EditorSize, SurvivesClosingAndReopeningOutsideThePluginState)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    juce::MemoryBlock stateBefore;
    // The state is captured before the resize, so the comparison below shows whether the size
    // leaked into it.
    processor.getStateInformation (stateBefore);
    ASSERT_NO_FATAL_FAILURE (dragCornerBy ({400, 200}));
    // Dragging by (400, 200) from 800 x 400 must give 1200 x 600, a scale of 1.5.
    ASSERT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 1200, 600));
    closeEditor();

    // A static function, so the path can be checked with no editor open; it must lie under the
    // temporary HOME.
    const auto settings = OSKELDAudioProcessorEditor::sizeSettingsFile();
    EXPECT_TRUE (settings.isAChildOf (home.folder)) << settings.getFullPathName();
    EXPECT_TRUE (settings.existsAsFile()) << "nothing was remembered";
    juce::MemoryBlock stateAfter;
    processor.getStateInformation (stateAfter);
    // The two state blocks must match byte for byte.
    EXPECT_TRUE (stateAfter == stateBefore) << "the window's size changed the plug-in's saved state";

    ASSERT_NO_FATAL_FAILURE (openEditor());
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 1200, 600));
    EXPECT_EQ (window->getContentComponent()->getWidth(), 1200);
    const auto face = faceCentre (lfoID);
    ASSERT_TRUE (face.has_value());
    // The dial must land within one pixel of the face scaled by 1.5, which shows that the reopened
    // editor was laid out for 1200 wide.
    EXPECT_LE (dialCentre (lfoID).toDouble().getDistanceFrom (*face * 1.5), 1.0) << "laid out for another size";

    // The size belongs to the user, not to one instance: another one opens the same way.
    OSKELDAudioProcessor another;
    // Declared after `another`, so this editor is destroyed before its processor.
    std::unique_ptr<juce::AudioProcessorEditor> second (another.createEditorIfNeeded());
    EXPECT_EQ (second->getLocalBounds(), juce::Rectangle<int> (0, 0, 1200, 600));
}

TEST_F (EditorSize, DamagedOrMissingSettingsOpenAtTheArtworkSize)
{
    // Builds a properties file in XML with the given text as editorWidth.
    const auto stored = [] (const std::string& width)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"editorWidth\" val=\"" +
               width + "\"/>\n</PROPERTIES>\n";
    };
    struct Case
    {
        const char* what;
        std::optional<std::string> contents; // none: no file at all
        int width;
    };
    // Widths from 600 to 2400 are accepted. 599, 2401, negative or non-numeric values fall back to
    // 800, as do any file that cannot be read and a missing file.
    const std::vector<Case> cases{
        {"no file", std::nullopt, 800},
        {"empty file", std::string(), 800},
        {"random bytes", std::string ("\x9c\x01\xff\x00garbage\x7f", 12), 800},
        {"binary header with a huge count", std::string ("PROP\xff\xff\xff\x7f\x05", 9), 800},
        {"cut-off XML", stored ("1000").substr (0, 60), 800},
        {"not a number", stored ("wide"), 800},
        {"too narrow", stored ("599"), 800},
        {"too wide", stored ("2401"), 800},
        {"negative", stored ("-1200"), 800},
        {"a good width", stored ("1000"), 1000},
        {"the largest width", stored ("2400"), 2400},
    };
    const auto settings = OSKELDAudioProcessorEditor::sizeSettingsFile();
    ASSERT_TRUE (settings.isAChildOf (home.folder)) << settings.getFullPathName();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings.deleteFile();
        if (c.contents.has_value())
        {
            ASSERT_TRUE (settings.getParentDirectory().createDirectory());
            // The empty case makes an empty file with create; the next line checks that a file
            // exists in either case.
            ASSERT_TRUE (c.contents->empty() ? settings.create().wasOk()
                                             : settings.replaceWithData (c.contents->data(), c.contents->size()));
            ASSERT_TRUE (settings.existsAsFile());
        }
        ASSERT_NO_FATAL_FAILURE (openEditor());
        // The expected height is half the width, for example 1000 x 500.
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, c.width, c.width / 2));
        closeEditor();
    }
}

//==============================================================================
struct ExpectedControl
{
    // One control as a screen reader should see it: its parameter, role and value text, and the
    // change one arrow key makes. For the switch the step is +1 when off and -1 when on, so the
    // first key always flips it.
    juce::String parameterID;
    juce::AccessibilityRole role;
    juce::String valueText;
    float keyStep; // what one arrow key press changes
};

// Upper row, left to right, then the lower row.
std::vector<ExpectedControl> controlsInOrder (bool synced)
{
    // The order is the upper row, with the sync switch between delay and LFO, then the lower row,
    // then the read-out. Only the speed knob for the current sync state appears. Value texts match
    // the values set by openInTheMiddleOfEveryRange.
    return {
        {delayID, juce::AccessibilityRole::slider, "100.00 ms", 2.0f},
        {syncID, juce::AccessibilityRole::toggleButton, synced ? "On" : "Off", synced ? -1.0f : 1.0f},
        {lfoID, juce::AccessibilityRole::slider, "10.00 ms", 0.5f},
        {widthID, juce::AccessibilityRole::slider, "90.00 deg", 2.0f},
        synced ? ExpectedControl{speedSyncedID, juce::AccessibilityRole::slider, "1/8 T", 1.0f}
               : ExpectedControl{speedID, juce::AccessibilityRole::slider, "10.00 Hz", 0.2f},
        {feedbackID, juce::AccessibilityRole::slider, "50.00 %", 1.0f},
        {colorID, juce::AccessibilityRole::slider, "50.00 %", 1.0f},
        {mixID, juce::AccessibilityRole::slider, "50.00 %", 1.0f},
        {outputID, juce::AccessibilityRole::editableText, "-3.00 dB", 0.5f},
    };
}

class Accessibility : public EditorFixture
{
protected:
    // Every setting away from its limits, so that both arrow keys move it.
    void openInTheMiddleOfEveryRange (bool synced)
    {
        // Values away from the limits, for example a delay of 100 ms shown as "100.00 ms" and a
        // synced speed of 9 shown as "1/8 T".
        for (const auto& [id, value] : std::vector<std::pair<juce::String, float>>{{delayID, 100.0f},
                                                                                   {lfoID, 10.0f},
                                                                                   {widthID, 90.0f},
                                                                                   {speedID, 10.0f},
                                                                                   {speedSyncedID, 9.0f},
                                                                                   {feedbackID, 50.0f},
                                                                                   {colorID, 50.0f},
                                                                                   {mixID, 50.0f},
                                                                                   {outputID, -3.0f}})
            setFromHost (id, value);
        // Sync is set before opening, so the editor opens with the right speed knob shown.
        setFromHost (syncID, synced ? 1.0f : 0.0f);
        ASSERT_NO_FATAL_FAILURE (openEditor());
    }

    // Maps an ID to the control that should carry it. The switch and read-out are found by type;
    // every other ID goes through the knob map.
    juce::Component* controlFor (const juce::String& id)
    {
        if (id == syncID)
            return syncSwitch;
        if (id == outputID)
            return output;
        return &knob (id);
    }
};

TEST_F (Accessibility, EveryControlHasARoleTitleValueAndHelp)
{
    for (const bool synced : {false, true})
    {
        SCOPED_TRACE (synced ? "sync on" : "sync off");
        ASSERT_NO_FATAL_FAILURE (openInTheMiddleOfEveryRange (synced));
        auto* root = editor->getAccessibilityHandler();
        ASSERT_NE (root, nullptr);
        // The editor's accessible children, in the order a screen reader walks them; that order
        // must match controlsInOrder.
        const auto children = root->getChildren();
        const auto expected = controlsInOrder (synced);
        ASSERT_EQ (children.size(), expected.size()) << "the editor shows screen readers something else";

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& want = expected[i];
            SCOPED_TRACE (want.parameterID);
            auto* handler = children[i];
            EXPECT_EQ (&handler->getComponent(), controlFor (want.parameterID));
            EXPECT_EQ (handler->getRole(), want.role);
            // The title must be the parameter's name as it reads when cut to 64 characters.
            EXPECT_EQ (handler->getTitle(), parameter (want.parameterID).getName (64));
            // Each control must offer some help text, more than 10 characters of it.
            EXPECT_GT (handler->getHelp().length(), 10) << "no help text";
            EXPECT_TRUE (handler->getCurrentState().isFocusable());
            auto* value = handler->getValueInterface();
            ASSERT_NE (value, nullptr);
            EXPECT_EQ (value->getCurrentValueAsString(), want.valueText);
            if (want.parameterID == syncID)
            {
                EXPECT_TRUE (handler->getCurrentState().isCheckable());
                EXPECT_EQ (handler->getCurrentState().isChecked(), synced);
            }
        }
        closeEditor();
    }
}

// What a screen reader does with each control: step it by its increment, type a value,
// flip the switch.
TEST_F (Accessibility, ScreenReadersCanSetEveryControl)
{
    ASSERT_NO_FATAL_FAILURE (openInTheMiddleOfEveryRange (false));
    auto* root = editor->getAccessibilityHandler();
    ASSERT_NE (root, nullptr);
    const auto children = root->getChildren();
    const auto expected = controlsInOrder (false);
    ASSERT_EQ (children.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& want = expected[i];
        SCOPED_TRACE (want.parameterID);
        auto* handler = children[i];
        // The plain value before the step, for the comparisons below.
        const auto before = valueOf (want.parameterID);
        if (want.role == juce::AccessibilityRole::slider)
        {
            auto* value = handler->getValueInterface();
            ASSERT_NE (value, nullptr);
            // The value interface's step must equal the arrow-key step, for example 2 ms for
            // delay.
            EXPECT_NEAR (value->getRange().getInterval(), want.keyStep, 1.0e-6);
            // Steps up by one interval, for example delay from 100 to 102 ms.
            value->setValue (value->getCurrentValue() + value->getRange().getInterval());
            EXPECT_NEAR (valueOf (want.parameterID), before + want.keyStep, 1.0e-4f);
            // Types the knob's own text for the earlier value (for delay, its text for 100) and
            // expects the parameter back at that value.
            value->setValueAsString (knob (want.parameterID).getTextFromValue (double (before)));
            EXPECT_NEAR (valueOf (want.parameterID), before, 1.0e-4f) << "typed text not taken";
        }
        else if (want.role == juce::AccessibilityRole::toggleButton)
        {
            // Toggle turns sync on and must swap the knobs at once; press then turns it off again.
            EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::toggle));
            EXPECT_GT (valueOf (syncID), 0.5f);
            EXPECT_TRUE (handler->getCurrentState().isChecked());
            EXPECT_TRUE (knob (speedSyncedID).isVisible()) << "the knobs did not swap";
            EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
            EXPECT_LT (valueOf (syncID), 0.5f);
        }
        else
        {
            auto* value = handler->getValueInterface();
            ASSERT_NE (value, nullptr);
            EXPECT_FALSE (value->isReadOnly());
            // The read-out must accept text through the screen reader and show it in its own
            // format.
            value->setValueAsString ("6");
            EXPECT_NEAR (valueOf (outputID), 6.0f, 1.0e-4f);
            EXPECT_EQ (value->getCurrentValueAsString(), "6.00 dB");
        }
    }
}

TEST_F (Accessibility, TabReachesEveryControlInOrderAndArrowKeysChangeIt)
{
    for (const bool synced : {false, true})
    {
        SCOPED_TRACE (synced ? "sync on" : "sync off");
        ASSERT_NO_FATAL_FAILURE (openInTheMiddleOfEveryRange (synced));
        const auto expected = controlsInOrder (synced);
        // Focus starts on the first control in the list, delay; each Tab must then move it to the
        // next.
        controlFor (expected.front().parameterID)->grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([&] { return controlFor (expected.front().parameterID)->hasKeyboardFocus (false); }));

        for (const auto& want : expected)
        {
            SCOPED_TRACE (want.parameterID);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_EQ (focused, controlFor (want.parameterID))
                << "focus is on " << (focused != nullptr ? describeComponent (*focused) : juce::String ("nothing"));

            const auto before = valueOf (want.parameterID);
            // The sign of keyStep picks the key. When synced, the switch's step is -1, so Down
            // turns it off and Up turns it back on.
            const auto towards = want.keyStep > 0.0f ? juce::KeyPress::upKey : juce::KeyPress::downKey;
            const auto back = want.keyStep > 0.0f ? juce::KeyPress::downKey : juce::KeyPress::upKey;
            typeKey (juce::KeyPress (towards));
            EXPECT_NEAR (valueOf (want.parameterID), before + want.keyStep, 1.0e-4f);
            typeKey (juce::KeyPress (back));
            EXPECT_NEAR (valueOf (want.parameterID), before, 1.0e-4f);
            if (want.parameterID == outputID)
            {
                // The read-out's text must change back with its arrow keys, not only its value.
                EXPECT_EQ (output->getText(), want.valueText) << "the read-out does not follow its keys";
            }
            // Arrow keys on any control must never open the read-out for typing.
            EXPECT_FALSE (output->isBeingEdited());

            typeKey (juce::KeyPress (juce::KeyPress::tabKey));
            pumpMessages (5);
        }
        closeEditor();
    }
}

TEST_F (Accessibility, KeyboardFocusIsRingedButAClickedControlIsNot)
{
    ASSERT_NO_FATAL_FAILURE (openEditor());
    // The ring colour is matched with a wide tolerance of 40 per channel, since the ring is drawn
    // with smoothing over the artwork.
    const juce::Colour ring{0xFFFFD23F};
    const auto ringPixelsAround = [&] (juce::Component& control)
    {
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        // The area is widened by 6 pixels so that a ring drawn just outside the control is
        // counted.
        const auto area = editor->getLocalArea (&control, control.getLocalBounds()).expanded (6);
        int count = 0;
        // Clamped to the snapshot, so controls near the edge are read inside the image.
        for (int y = std::max (0, area.getY()); y < std::min (shot.getHeight(), area.getBottom()); ++y)
            for (int x = std::max (0, area.getX()); x < std::min (shot.getWidth(), area.getRight()); ++x)
                if (coloursMatch (shot.getPixelAt (x, y), ring, 40))
                    ++count;
        return count;
    };
    // A count of zero before any focus rules out ring-coloured pixels in the artwork itself.
    ASSERT_EQ (ringPixelsAround (knob (lfoID)), 0) << "the artwork itself has the ring's colour";

    knob (delayID).grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([this] { return knob (delayID).hasKeyboardFocus (false); }));
    // In the tab order, two Tabs from delay lead past the switch to the LFO knob.
    typeKey (juce::KeyPress (juce::KeyPress::tabKey));
    typeKey (juce::KeyPress (juce::KeyPress::tabKey));
    pumpMessages (20);
    ASSERT_TRUE (knob (lfoID).hasKeyboardFocus (false));
    // A line all round the knob: at least its perimeter's worth of pixels.
    EXPECT_GT (ringPixelsAround (knob (lfoID)), 4 * knob (lfoID).getWidth());

    auto& mix = knob (mixID);
    ASSERT_NO_FATAL_FAILURE (click (mix, mix.getLookAndFeel().getSliderLayout (mix).sliderBounds.getCentre()));
    pumpMessages (20);
    ASSERT_TRUE (mix.hasKeyboardFocus (false)) << "a click does not focus the knob";
    // A click gives focus without a ring, and the ring has to leave the LFO knob too.
    EXPECT_EQ (ringPixelsAround (mix), 0);
    EXPECT_EQ (ringPixelsAround (knob (lfoID)), 0) << "the ring stays where the focus was";
}

//==============================================================================
TEST_F (EditorLifetime, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    constexpr int blockSize = 256;
    // Stereo, 48 kHz, 256-sample blocks, prepared before the audio thread starts.
    processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    // Shared between the two threads: the stop flag, the block count and whether every output
    // sample was finite.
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
            // A 0.05-radian step per sample, with the right channel one radian ahead and an
            // amplitude of 0.5.
            double phase = 0.0;
            while (!stop.load())
            {
                for (int i = 0; i < blockSize; ++i, phase += 0.05)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.5f * static_cast<float> (std::sin (phase + ch)));
                // Processing runs on this thread while the main thread opens and closes editors.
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
                // Sleeping 1 ms keeps blocks arriving at a steady pace during the window churn.
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    // Counts top-level desktop components first; each round must return to this count, so no
    // window is left behind.
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_NO_FATAL_FAILURE (openEditor());
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        // Sets the knob directly with a synchronous notification. The final round sets 49, which
        // the check at the end expects to find in the parameter.
        knob (mixID).setValue (round % 100, juce::sendNotificationSync);
        // Rounds 0, 5, …, 45 also click the switch while the audio thread is flipping the same
        // parameter.
        if (round % 5 == 0)
        {
            ASSERT_NO_FATAL_FAILURE (clickCentre (*syncSwitch));
        }
        pumpMessages (5);
        closeEditor();
        // Once the editor is deleted the processor must report no active editor.
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
        pumpMessages (2);
    }

    stop = true;
    // The audio thread is stopped and joined before any shared result is read.
    audio.join();
    // Over 50 rounds at least 51 blocks must have run, so processing really overlapped the
    // editors.
    EXPECT_GT (blocks.load(), 50);
    EXPECT_TRUE (finite.load());
    EXPECT_NEAR (valueOf (mixID), 49.0f, 1.0e-3f);
}
} // namespace
