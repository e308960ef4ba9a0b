# Completes the LV2 bundle's data in the same step in which JUCE's generator writes it:
# right after the generator, as a second command after the LV2 target is linked
# (commands after a link run in the order they were added, and JUCE adds its own first).
#
# Other generators add their Turtle files to the bundle through
#   quillmoth_add_lv2_data(DIRECTORY dir [DEPENDS target...])
# Every .ttl file in dir is copied into the bundle, except dir/manifest.ttl, whose
# statements are added to the bundle's manifest (see cmake/complete-lv2-bundle.py).
# DEPENDS names the targets that write dir, so they run before the LV2 target.

if(NOT TARGET QuillmothAnalogFlanger_LV2)
    return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUILLMOTH_LV2_LICENCE "https://quillmoth.example/licence" CACHE STRING "URI of the plug-in's licence")

function(quillmoth_add_lv2_data)
    cmake_parse_arguments(ARG "" "DIRECTORY" "DEPENDS" ${ARGN})
    if(NOT ARG_DIRECTORY)
        message(FATAL_ERROR "quillmoth_add_lv2_data: DIRECTORY is required")
    endif()
    set_property(TARGET QuillmothAnalogFlanger_LV2 APPEND PROPERTY QUILLMOTH_LV2_EXTRA_DATA "${ARG_DIRECTORY}")
    if(ARG_DEPENDS)
        add_dependencies(QuillmothAnalogFlanger_LV2 ${ARG_DEPENDS})
    endif()
endfunction()

# The list of extra directories is read when the build files are generated, so
# directories added anywhere in the project count.
set(_quillmoth_lv2_extra "$<TARGET_PROPERTY:QuillmothAnalogFlanger_LV2,QUILLMOTH_LV2_EXTRA_DATA>")
add_custom_command(TARGET QuillmothAnalogFlanger_LV2 POST_BUILD
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/complete-lv2-bundle.py"
            "$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>"
            --uri "${QUILLMOTH_LV2_URI}"
            --licence "${QUILLMOTH_LV2_LICENCE}"
            "$<$<BOOL:${_quillmoth_lv2_extra}>:--extra;$<JOIN:${_quillmoth_lv2_extra},;--extra;>>"
    COMMENT "Completing the LV2 bundle's data"
    COMMAND_EXPAND_LISTS
    VERBATIM)
