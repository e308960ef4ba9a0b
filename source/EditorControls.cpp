/*
 * Gives the editor's controls their keyboard and screen-reader behaviour. keyboardStep works out
 * how far an arrow key moves a value. Knob, SyncSwitch and OutputReadout each handle arrows and
 * Return themselves, and record through FocusRingTarget whether the focus came from a click. Each
 * also hands screen readers a handler from the anonymous namespace that reads and changes that
 * same control. Changes from both paths are sent with sendNotificationSync, and knob changes are
 * wrapped in a drag notification so that each one reaches listeners as a gesture.
 */
#include "EditorControls.h"

#include <algorithm>
#include <cmath>

namespace
{
// The range is cut into this many parts before the part is rounded up by roundStepUp.
constexpr double keyboardStepsPerRange = 100.0;

// The smallest of 1, 2 or 5 times a power of ten that is at least `wanted`, so that
// stepped values stay round numbers.
double roundStepUp (double wanted)
{
    // Zero, negative and NaN requests cannot go through log10. They come back unchanged, so for an
    // empty range keyboardStep's max falls back to the interval.
    if (!(wanted > 0.0))
        return wanted;
    // The power of ten at or below the request: for 0.37, floor (log10) is -1, so the decade is
    // 0.1.
    const auto decade = std::pow (10.0, std::floor (std::log10 (wanted)));
    // Lets a request that came out a hair above a round value, such as 0.2000000001, still take 2
    // × 0.1 rather than jumping to 5 × 0.1.
    constexpr double rounding = 1.0e-9;
    // For 0.37, 1 × 0.1 and 2 × 0.1 fall short, so 5 × 0.1 = 0.5 is returned.
    for (const auto multiple : {1.0, 2.0, 5.0})
        if (multiple * decade >= wanted * (1.0 - rounding))
            return multiple * decade;
    // Reached when the request is above five decades, e.g. 0.7 gives 1.0.
    return 10.0 * decade;
}

// +1 for right and up, -1 for left and down, 0 for any other key or any modifier.
int arrowDirection (const juce::KeyPress& key)
{
    // With a modifier held the arrow is not treated as a step, and callers pass the key on to
    // their base class.
    if (key.getModifiers().isAnyModifierKeyDown())
        return 0;
    if (key == juce::KeyPress::rightKey || key == juce::KeyPress::upKey)
        return 1;
    if (key == juce::KeyPress::leftKey || key == juce::KeyPress::downKey)
        return -1;
    return 0;
}

// Presents a Knob as a slider whose value a screen reader can read, set, and step over the knob's
// own range.
class KnobAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    explicit KnobAccessibilityHandler (Knob& knobToWrap)
        : juce::AccessibilityHandler (knobToWrap, juce::AccessibilityRole::slider, {},
                                      Interfaces{std::make_unique<Value> (knobToWrap)})
    {
    }

private:
    class Value final : public juce::AccessibilityValueInterface
    {
    public:
        explicit Value (Knob& k)
            : knob (k)
        {
        }

        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return knob.getValue(); }
        juce::String getCurrentValueAsString() const override { return knob.getTextFromValue (knob.getValue()); }

        void setValue (double newValue) override
        {
            // One gesture per change, as a host expects of any edit.
            juce::Slider::ScopedDragNotification gesture (knob);
            knob.setValue (newValue, juce::sendNotificationSync);
        }

        // Parses with the knob's own text conversion, so a reader can enter text in the form the
        // knob displays.
        void setValueAsString (const juce::String& text) override { setValue (knob.getValueFromText (text)); }

        AccessibleValueRange getRange() const override
        {
            // The step offered to the screen reader is the arrow-key step, so a reader's increment
            // and an arrow press move the knob alike.
            return {{knob.getMinimum(), knob.getMaximum()}, knob.getKeyboardStep()};
        }

    private:
        Knob& knob;
    };
};

class SwitchAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    explicit SwitchAccessibilityHandler (juce::Button& buttonToWrap)
        : juce::AccessibilityHandler (buttonToWrap, juce::AccessibilityRole::toggleButton, actionsFor (buttonToWrap),
                                      Interfaces{std::make_unique<State> (buttonToWrap)})
        , button (buttonToWrap)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // Always reported as checkable, and as checked only while the button's toggle state is on.
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return button.getToggleState() ? state.withChecked() : state;
    }

private:
    static juce::AccessibilityActions actionsFor (juce::Button& b)
    {
        // Press and toggle both invert the state, as space and Return do on SyncSwitch.
        const auto flip = [&b] { b.setToggleState (!b.getToggleState(), juce::sendNotificationSync); };
        return juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, flip)
            .addAction (juce::AccessibilityActionType::toggle, flip);
    }

    class State final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit State (juce::Button& b)
            : button (b)
        {
        }

        // The text can't be written; a reader changes the state only through the press and toggle
        // actions.
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return button.getToggleState() ? "On" : "Off"; }
        void setValueAsString (const juce::String&) override {}

    private:
        juce::Button& button;
    };

    juce::Button& button;
};

class ReadoutAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    // Shown as editable text whose press action opens the entry, as Return does.
    explicit ReadoutAccessibilityHandler (OutputReadout& readoutToWrap)
        : juce::AccessibilityHandler (readoutToWrap, juce::AccessibilityRole::editableText,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                              [&readoutToWrap]
                                                                              { readoutToWrap.showEditor(); }),
                                      Interfaces{std::make_unique<Text> (readoutToWrap)})
        , readout (readoutToWrap)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // While the entry is open the text field inside takes the focus.
        if (readout.isBeingEdited())
            return {};
        return juce::AccessibilityHandler::getCurrentState();
    }

private:
    class Text final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Text (OutputReadout& r)
            : readout (r)
        {
        }

        bool isReadOnly() const override { return false; }
        juce::String getCurrentValueAsString() const override { return readout.getText(); }

        void setValueAsString (const juce::String& text) override
        {
            // Text from a reader is handed to the owner's callback and dropped if none is set. The
            // label's text is not changed here.
            if (readout.onTextEntered != nullptr)
                readout.onTextEntered (text);
        }

    private:
        OutputReadout& readout;
    };

    OutputReadout& readout;
};
} // namespace

// Example: a range of 0 to 100 with interval 0.01 gives 100 / 100 = 1, rounded to 1, and max
// (0.01, 1) = 1.
double keyboardStep (juce::Range<double> range, double interval)
{
    return std::max (interval, roundStepUp (range.getLength() / keyboardStepsPerRange));
}

//==============================================================================
void FocusRingTarget::focusArrived (juce::Component& self, juce::Component::FocusChangeType cause)
{
    // Keyboard and screen-reader focus show the ring; a click does not. The parent is repainted,
    // not the control itself.
    ringShown = cause != juce::Component::focusChangedByMouseClick;
    if (auto* parent = self.getParentComponent())
        parent->repaint();
}

void FocusRingTarget::focusLeft (juce::Component& self)
{
    ringShown = false;
    if (auto* parent = self.getParentComponent())
        parent->repaint();
}

//==============================================================================
Knob::Knob()
{
    setWantsKeyboardFocus (true);
    // Tab goes from knob to knob: the value box inside is reached with Return.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    // Return opens the box only when it can be edited; otherwise the key goes on to the arrow and
    // base handling.
    if (key == juce::KeyPress::returnKey && isTextBoxEditable())
    {
        showTextBox();
        return true;
    }
    const auto direction = arrowDirection (key);
    if (direction == 0)
        return juce::Slider::keyPressed (key);
    // The single step is bracketed as one gesture, as in the accessibility path. setValue keeps
    // the result within the knob's range.
    ScopedDragNotification gesture (*this);
    setValue (getValue() + direction * getKeyboardStep(), juce::sendNotificationSync);
    return true;
}

void Knob::focusGained (FocusChangeType cause) { focusArrived (*this, cause); }

void Knob::focusLost (FocusChangeType) { focusLeft (*this); }

std::unique_ptr<juce::AccessibilityHandler> Knob::createAccessibilityHandler()
{
    return std::make_unique<KnobAccessibilityHandler> (*this);
}

//==============================================================================
SyncSwitch::SyncSwitch()
    : juce::ImageButton (juce::String())
{
    setWantsKeyboardFocus (true);
}

bool SyncSwitch::keyPressed (const juce::KeyPress& key)
{
    // Arrows set the state rather than flip it, so pressing right again leaves the switch on.
    if (const auto direction = arrowDirection (key); direction != 0)
    {
        setToggleState (direction > 0, juce::sendNotificationSync);
        return true;
    }
    if (key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey)
    {
        setToggleState (!getToggleState(), juce::sendNotificationSync);
        return true;
    }
    return juce::ImageButton::keyPressed (key);
}

void SyncSwitch::focusGained (FocusChangeType cause)
{
    // The ImageButton's own focus handling runs first, then the ring state is recorded.
    juce::ImageButton::focusGained (cause);
    focusArrived (*this, cause);
}

void SyncSwitch::focusLost (FocusChangeType cause)
{
    juce::ImageButton::focusLost (cause);
    focusLeft (*this);
}

std::unique_ptr<juce::AccessibilityHandler> SyncSwitch::createAccessibilityHandler()
{
    return std::make_unique<SwitchAccessibilityHandler> (*this);
}

//==============================================================================
OutputReadout::OutputReadout()
    : juce::Label ({}, {})
{
}

bool OutputReadout::keyPressed (const juce::KeyPress& key)
{
    if (const auto direction = arrowDirection (key); direction != 0)
    {
        // Arrows are consumed even with no onStep set, so they never reach the Label.
        if (onStep != nullptr)
            onStep (direction);
        return true;
    }
    // Return opens the text entry only if the label is editable; otherwise the Label handles it.
    if (key == juce::KeyPress::returnKey && isEditable())
    {
        showEditor();
        return true;
    }
    return juce::Label::keyPressed (key);
}

void OutputReadout::focusGained (FocusChangeType cause)
{
    // Reaching the read-out with Tab leaves it closed, so that the arrow keys step the
    // level; Return opens the entry.
    focusArrived (*this, cause);
}

void OutputReadout::focusLost (FocusChangeType) { focusLeft (*this); }

std::unique_ptr<juce::AccessibilityHandler> OutputReadout::createAccessibilityHandler()
{
    return std::make_unique<ReadoutAccessibilityHandler> (*this);
}
