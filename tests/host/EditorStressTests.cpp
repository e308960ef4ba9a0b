// The plug-in's window opened and closed over and over inside a host window, while the
// audio thread keeps processing and parameters keep moving.
#include "../X11Wake.h"
#include "HostedPlugin.h"

#include <juce_gui_extra/juce_gui_extra.h>

using namespace quillmoth_host;

namespace
{
class HostEditor : public ::testing::TestWithParam<Format>
{
};

class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow()
        : juce::DocumentWindow ("Quillmoth host test", juce::Colours::darkgrey, 0, true)
    {
        setUsingNativeTitleBar (false);
    }
};

// Messages run in the order they were posted, so once a marker posted now has run, so has
// everything queued before it.
void runQueuedMessages()
{
    auto markerRan = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
    for (int attempt = 0; attempt < 1000 && !*markerRan; ++attempt)
        pumpMessages (5);
    ASSERT_TRUE (*markerRan);
}

// Handles every X event already sent to this process, then every call those events queued.
void handleWaitingEvents (juce::Component& window)
{
    if (auto* peer = window.getPeer())
        quillmoth_test::sendWakeEvent ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    runQueuedMessages();
    runQueuedMessages();
}

void detachEmbeddedWindows (juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&component))
        embedding->removeClient();
#endif
    for (auto* child : component.getChildren())
        detachEmbeddedWindows (*child);
}

// JUCE's host-side X11 embedding answers a configure event of the embedded window with an
// asynchronous call that holds a raw pointer to the embedding component, and an event that
// arrives late can attach the window again. A call still queued when the editor is deleted
// reads freed memory. So the host handles what is waiting, detaches the plug-in's window,
// handles what that caused, and only then deletes the editor.
void closeEditor (juce::DocumentWindow& window, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    handleWaitingEvents (window);
    detachEmbeddedWindows (*editor);
    window.clearContentComponent();
    window.setVisible (false);
    handleWaitingEvents (window);
    editor.reset();
}
} // namespace

TEST_P (HostEditor, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    auto instance = loadPlugin (GetParam(), 48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (instance->hasEditor());
    const auto parameters = pluginParameters (*instance);
    ASSERT_FALSE (parameters.empty());

    BackgroundAudio audio (
        *instance, 256, 12,
        [&parameters] (juce::Random& random)
        {
            if (random.nextInt (8) == 0)
                parameters[(size_t) random.nextInt ((int) parameters.size())]->setValueNotifyingHost (
                    random.nextFloat());
        });

    HostWindow window;
    for (int round = 0; round < scaled (20, 5); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());

        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        window.toFront (false);
        pumpMessages (round == 0 ? 300 : 60);

        EXPECT_TRUE (window.isOnDesktop());
        // The plug-in's window opens at 800 x 400 (nothing remembered in the test's own
        // home folder); the host's frame takes its size.
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 400);

        closeEditor (window, editor);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
        pumpMessages (10);
    }

    audio.stop();
    EXPECT_EQ (audio.firstProblem(), "");
    EXPECT_GT (audio.blocksProcessed(), 0);
}

// A VST3 host resizes the plug-in's window through the format's size negotiation: the
// plug-in keeps its 2:1 shape and its limits, and opens at the size chosen last time.
TEST (HostEditorSize, Vst3HostResizeKeepsTheShapeAndIsRememberedNextTime)
{
    auto instance = loadPlugin (Format::vst3, 48000.0, 256);
    ASSERT_NE (instance, nullptr);
    HostWindow window;
    const auto open = [&]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        if (editor != nullptr)
        {
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            pumpMessages (300);
        }
        return editor;
    };
    const auto resizeTo = [] (juce::AudioProcessorEditor& editor, int width, int height)
    {
        editor.setSize (width, height);
        pumpMessages (100);
        return editor.getLocalBounds();
    };

    auto editor = open();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isResizable()) << "the plug-in tells the host it cannot be resized";
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 800, 400));
    EXPECT_EQ (resizeTo (*editor, 5000, 2500), juce::Rectangle<int> (0, 0, 2400, 1200));
    EXPECT_EQ (resizeTo (*editor, 100, 50), juce::Rectangle<int> (0, 0, 600, 300));
    const auto oddShape = resizeTo (*editor, 1600, 600);
    EXPECT_NEAR (oddShape.getWidth(), 2 * oddShape.getHeight(), 1) << oddShape.toString();
    EXPECT_EQ (resizeTo (*editor, 1200, 600), juce::Rectangle<int> (0, 0, 1200, 600));
    closeEditor (window, editor);

    editor = open();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 1200, 600));
    closeEditor (window, editor);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostEditor, allFormats, formatTestName);
