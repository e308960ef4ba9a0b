# Warnings for the project's own code (JUCE's module code is compiled with its own settings).
add_library(quillmoth_warnings INTERFACE)
if(MSVC)
    target_compile_options(quillmoth_warnings INTERFACE /W4)
else()
    target_compile_options(quillmoth_warnings INTERFACE
        -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wconversion -Wsign-conversion
        -Wunused -Woverloaded-virtual -Wdouble-promotion)
endif()
