#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's three kinds of control, each presenting itself to screen readers by
// the parameter it moves (title, value text, help text) and reachable and usable
// from the keyboard.

// How far one arrow key moves a value: one hundredth of the range, rounded up to 1, 2
// or 5 times a power of ten, and never finer than the value's own interval.
double keyboardStep (juce::Range<double> range, double interval);

// Whether a control got the keyboard focus from the keyboard or a screen reader rather
// than from a click, so that the editor can ring it: a keyboard user must see where the
// focus is, a mouse user needs no ring around what they just clicked.
class FocusRingTarget
{
public:
    virtual ~FocusRingTarget() = default;
    bool showsFocusRing() const noexcept { return ringShown; }

protected:
    void focusArrived (juce::Component& self, juce::Component::FocusChangeType cause);
    void focusLeft (juce::Component& self);

private:
    bool ringShown = false;
};

// A rotary knob. The arrow keys and a screen reader's increment move it by a
// keyboard step: the parameter's own step (0.01) would take thousands of presses.
// Return opens its value box for typing.
class Knob final : public juce::Slider, public FocusRingTarget
{
public:
    Knob();

    double getKeyboardStep() const { return keyboardStep (getRange(), getInterval()); }

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

// The sync switch: a picture button that reads as a toggle with its state. Right or
// up switches it on, left or down off; space and return flip it.
class SyncSwitch final : public juce::ImageButton, public FocusRingTarget
{
public:
    SyncSwitch();

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

// The editable output read-out. Return (or a click) opens the text entry; the arrow
// keys step the level through onStep without opening it.
class OutputReadout final : public juce::Label, public FocusRingTarget
{
public:
    OutputReadout();

    // Called with +1 or -1 when an arrow key asks for one step up or down.
    std::function<void (int)> onStep;
    // Called with the text a screen reader sets, as if it had been typed.
    std::function<void (const juce::String&)> onTextEntered;

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
