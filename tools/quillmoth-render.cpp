// Renders audio files through the flanger offline, with the plug-in's own
// processor, so that a result can be reproduced without a host.

#include "RenderOptions.h"
#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <exception>
#include <iostream>

int main (int argc, char* argv[])
{
    // The parameter tree needs a message manager, as it would have in a host.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        const auto options = parseRenderOptions ({argv + 1, argv + argc});
        if (options.textToPrint)
        {
            std::cout << *options.textToPrint;
            return 0;
        }

        installStopHandlers();
        return render (options);
    }
    catch (const RenderError& error)
    {
        std::cerr << "quillmoth-render: " << error.what() << '\n';
        return error.exitCode;
    }
    catch (const std::exception& error)
    {
        std::cerr << "quillmoth-render: " << error.what() << '\n';
        return 1;
    }
}
