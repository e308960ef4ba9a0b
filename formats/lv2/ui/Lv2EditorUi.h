#pragma once

#include <lv2/ui/ui.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class OSKELDAudioProcessor;

// The plug-in's editor inside an LV2 host's window. It shares nothing with the running
// plug-in: a processor of its own, which never processes audio, holds the values the
// knobs show. Every change made in the editor goes to the host as a control port value
// (the port of a parameter is its place in the parameter table), and the host's port
// values set the knobs. So the host may run this UI in another process than the plug-in.
//
// Every call comes from the host's UI thread, which is JUCE's message thread while a UI
// is open; idle() lets JUCE handle its window's events and timers.
class Lv2EditorUi final : private juce::AudioProcessorParameter::Listener, private juce::ComponentListener
{
public:
    struct Host
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        // The host's ui:resize feature, or null: the UI tells it its size through this.
        const LV2UI_Resize* resize = nullptr;
    };

    Lv2EditorUi (void* parentWindow, Host host);
    ~Lv2EditorUi() override;

    // The X window that shows the editor, a child of the host's parent window.
    LV2UI_Widget widget() const;

    // A control port's value from the host: plain, in the parameter's own unit.
    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
    // Handles pending window events and timers. The embedded editor has no close control
    // of its own: nonzero only if its window has left the host's.
    int idle();
    // The host asks for a new size; the editor takes the largest size of its own
    // proportions that fits and tells the host if that differs.
    int resizeFromHost (int width, int height);

private:
    // The host window's child: the editor fills it, and it follows the editor's size.
    class Window final : public juce::Component
    {
    public:
        explicit Window (Lv2EditorUi& owner);
        void resized() override;
        void paint (juce::Graphics& g) override;

        Lv2EditorUi& ui;
    };

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    void windowResized();
    void followHostSize (int width, int height);
    void fitWindowToEditor();
    void tellHostTheSize();
    juce::Rectangle<int> largestEditorWithin (int width, int height) const;
    juce::RangedAudioParameter* parameterForPort (std::uint32_t port) const;

    // First member: JUCE (its message manager and windowing) lives until everything
    // below has gone. The count is shared by every UI open in the process.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<OSKELDAudioProcessor> processor;
    Window window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    Host host;
    juce::Point<int> sizeHostKnows;
    bool applyingHostValue = false;
    // Set while this class itself resizes the editor or the window.
    bool resizing = false;

    JUCE_DECLARE_NON_COPYABLE (Lv2EditorUi)
};
