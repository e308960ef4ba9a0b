// The plug-in's window opened and closed over and over inside a host window, while the
// audio thread keeps processing and parameters keep moving.
#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
        // The plug-in's own window is 800 x 400; the host's frame takes its size.
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 400);

        window.clearContentComponent();
        window.setVisible (false);
        // JUCE's X11 embedding (host side) answers a configure event of the plug-in's
        // window with an asynchronous call into the embedding component; if the editor
        // is gone before that call runs, it reads freed memory. Let the calls run first.
        pumpMessages (50);
        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
        pumpMessages (10);
    }

    audio.stop();
    EXPECT_EQ (audio.firstProblem(), "");
    EXPECT_GT (audio.blocksProcessed(), 0);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostEditor, allFormats, formatTestName);
