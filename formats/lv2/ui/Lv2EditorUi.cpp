#include "Lv2EditorUi.h"

#include "PluginProcessor.h"

#include <cmath>
#include <cstring>

namespace juce::detail
{
// Part of juce_events on Linux: handles one pending message or window event.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
// Control port values travel as single floats (ui:floatProtocol).
constexpr std::uint32_t floatProtocol = 0;

// Until JUCE's window shows its artwork, the host sees this behind it.
const juce::Colour ground{0xFF00010F};
} // namespace

Lv2EditorUi::Window::Window (Lv2EditorUi& owner)
    : ui (owner)
{
    setOpaque (true);
}

void Lv2EditorUi::Window::resized() { ui.windowResized(); }

void Lv2EditorUi::Window::paint (juce::Graphics& g) { g.fillAll (ground); }

Lv2EditorUi::Lv2EditorUi (void* parentWindow, Host hostIn)
    : window (*this)
    , host (hostIn)
{
    // The host's UI thread is the message thread of this UI (and of any other open in
    // the process), whichever thread JUCE was started on.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    processor = std::make_unique<OSKELDAudioProcessor>();

    for (auto* parameter : processor->getParameters())
        parameter->addListener (this);

    editor.reset (processor->createEditorIfNeeded());
    {
        const juce::ScopedValueSetter<bool> busy (resizing, true);
        fitWindowToEditor();
    }
    window.addAndMakeVisible (*editor);
    editor->addComponentListener (this);

    window.addToDesktop (0, parentWindow);
    window.setVisible (true);
    tellHostTheSize();
}

Lv2EditorUi::~Lv2EditorUi()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    for (auto* parameter : processor->getParameters())
        parameter->removeListener (this);

    editor->removeComponentListener (this);
    window.removeChildComponent (editor.get());
    processor->editorBeingDeleted (editor.get());
    editor.reset();
    window.removeFromDesktop();
}

LV2UI_Widget Lv2EditorUi::widget() const { return window.getWindowHandle(); }

juce::RangedAudioParameter* Lv2EditorUi::parameterForPort (std::uint32_t port) const
{
    const auto& parameters = processor->getParameters();
    if (port >= static_cast<std::uint32_t> (parameters.size()))
        return nullptr;
    return dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (port)]);
}

void Lv2EditorUi::portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    if (format != floatProtocol || size != sizeof (float) || buffer == nullptr)
        return;
    // Ports beyond the parameters (bypass, audio, the tempo input) have no control here.
    auto* parameter = parameterForPort (port);
    if (parameter == nullptr)
        return;

    float value = 0.0f;
    std::memcpy (&value, buffer, sizeof (value));
    if (!std::isfinite (value))
        return;

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The editor moved a parameter (a drag, a key, typed text): the host gets its plain value.
void Lv2EditorUi::parameterValueChanged (int parameterIndex, float newValue)
{
    if (applyingHostValue || host.write == nullptr)
        return;
    auto* parameter = parameterForPort (static_cast<std::uint32_t> (parameterIndex));
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    const float plain = range.snapToLegalValue (range.convertFrom0to1 (newValue));
    host.write (host.controller, static_cast<std::uint32_t> (parameterIndex), sizeof (plain), floatProtocol, &plain);
}

// Gestures stay in the UI: control ports carry values only.
void Lv2EditorUi::parameterGestureChanged (int, bool) {}

int Lv2EditorUi::idle()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
    return window.isOnDesktop() ? 0 : 1;
}

int Lv2EditorUi::resizeFromHost (int width, int height)
{
    if (width <= 0 || height <= 0)
        return 1;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    followHostSize (width, height);
    return 0;
}

// The host resized the window itself, without asking through ui:resize. JUCE reports
// that while it handles the X server's notice, when it passes no new size to the server;
// so the window takes the editor's size once that is done.
void Lv2EditorUi::windowResized()
{
    if (editor == nullptr || resizing)
        return;
    juce::MessageManager::callAsync (
        [safeWindow = juce::Component::SafePointer<Window> (&window)]
        {
            if (safeWindow != nullptr)
                safeWindow->ui.followHostSize (safeWindow->getWidth(), safeWindow->getHeight());
        });
}

void Lv2EditorUi::followHostSize (int width, int height)
{
    sizeHostKnows = {width, height};
    {
        const juce::ScopedValueSetter<bool> busy (resizing, true);
        editor->setBoundsConstrained (largestEditorWithin (width, height));
        fitWindowToEditor();
    }
    tellHostTheSize();
}

juce::Rectangle<int> Lv2EditorUi::largestEditorWithin (int width, int height) const
{
    const auto* constrainer = editor->getConstrainer();
    const auto ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    if (ratio <= 0.0)
        return {width, height};
    if (double (width) > double (height) * ratio)
        return {juce::roundToInt (double (height) * ratio), height};
    return {width, juce::roundToInt (double (width) / ratio)};
}

void Lv2EditorUi::fitWindowToEditor()
{
    editor->setTopLeftPosition (0, 0);
    window.setSize (editor->getWidth(), editor->getHeight());
}

// The corner grip resized the editor: the window and the host follow.
void Lv2EditorUi::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (!wasResized || resizing)
        return;
    {
        const juce::ScopedValueSetter<bool> busy (resizing, true);
        fitWindowToEditor();
    }
    tellHostTheSize();
}

void Lv2EditorUi::tellHostTheSize()
{
    const juce::Point<int> size{window.getWidth(), window.getHeight()};
    if (size == sizeHostKnows || host.resize == nullptr || host.resize->ui_resize == nullptr)
        return;
    sizeHostKnows = size;
    host.resize->ui_resize (host.resize->handle, size.x, size.y);
}
