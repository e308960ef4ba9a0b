# The built VST3 and LV2 in Ardour (Debian's ardour 7), headless: Ardour's own plug-in
# scanner, host code, process threads, automation playback, session files and freewheeling
# export, driven by Lua session scripts (tests/ardour/). A missing Ardour makes every
# test fail; none is skipped.

# Ardour cannot load a plug-in built with a sanitizer (its own binaries are not instrumented),
# and the sound is compared with quillmoth-render's.
if(QUILLMOTH_SANITIZE OR NOT QUILLMOTH_BUILD_TOOLS)
    return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(QUILLMOTH_ARDOUR_LUA NAMES ardour7-lua ardour8-lua DOC "Ardour's Lua session tool")
find_program(QUILLMOTH_ARDOUR_VST3_SCANNER ardour-vst3-scanner PATHS /usr/lib/ardour7 /usr/lib/ardour8
    DOC "Ardour's VST3 scanner")
if(NOT QUILLMOTH_ARDOUR_LUA)
    message(WARNING "ardour7-lua not found (Debian package ardour): the Ardour tests will fail")
    set(QUILLMOTH_ARDOUR_LUA ardour7-lua)
endif()
if(NOT QUILLMOTH_ARDOUR_VST3_SCANNER)
    set(QUILLMOTH_ARDOUR_VST3_SCANNER /usr/lib/ardour7/ardour-vst3-scanner)
endif()
# Ardour keeps its settings per major version (~/.config/ardour7).
string(REGEX MATCH "ardour([0-9]+)" _quillmoth_ardour_name "${QUILLMOTH_ARDOUR_LUA}")
set(_quillmoth_ardour_major "${CMAKE_MATCH_1}")
if(NOT _quillmoth_ardour_major)
    set(_quillmoth_ardour_major 7)
endif()

set(_quillmoth_ardour_dir "${CMAKE_CURRENT_SOURCE_DIR}/ardour")
set(_quillmoth_ardour_scenarios identity passthrough same_sound automation reopen rate44100 rate96000 instances
    preset)
foreach(_format vst3 lv2)
    foreach(_scenario IN LISTS _quillmoth_ardour_scenarios)
        set(_test "ardour.${_format}.${_scenario}")
        add_test(NAME ${_test}
            COMMAND Python3::Interpreter "${_quillmoth_ardour_dir}/ardour_scenarios.py"
                --format ${_format} --scenario ${_scenario}
                --ardour-lua "${QUILLMOTH_ARDOUR_LUA}" --ardour-major ${_quillmoth_ardour_major}
                --vst3-scanner "${QUILLMOTH_ARDOUR_VST3_SCANNER}"
                --vst3 "$<GENEX_EVAL:$<TARGET_PROPERTY:QuillmothAnalogFlanger_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
                --lv2 "$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>"
                --renderer "$<TARGET_FILE:quillmoth-render>"
                --presets "${QUILLMOTH_PRESET_SOURCE}"
                --vst3-presets "${QUILLMOTH_VST3_PRESET_DIR}"
                --session-script "${_quillmoth_ardour_dir}/quillmoth-session.lua"
                --generator "${_quillmoth_ardour_dir}/quillmoth-test-signal.lua"
                --export-preset "${_quillmoth_ardour_dir}/quillmoth-float.preset"
                --work "${CMAKE_CURRENT_BINARY_DIR}/ardour")
        set_tests_properties(${_test} PROPERTIES LABELS ardour TIMEOUT 600)
    endforeach()
endforeach()

# Ardour 7.3 hangs loading any .vstpreset of a JUCE VST3 (VST3Plugin::load_preset ->
# VST3PI::load_state -> JUCE's setComponentState calls restartComponent, which waits for a
# lock Ardour's own thread holds); the test reports the hang after 30 s. Delete this line
# when the CI's Ardour loads the preset.
set_tests_properties(ardour.vst3.preset PROPERTIES WILL_FAIL TRUE)
