# Tests that load the built VST3 and LV2 binaries through JUCE's own hosting classes.
#
# The host programs must not link the plug-in's shared code: that would put a second
# copy of JUCE into the process next to the one inside the loaded plug-in. They share
# one static library of the JUCE modules built with hosting switched on instead.

add_library(quillmoth_host_juce STATIC)
target_link_libraries(quillmoth_host_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags)
target_compile_definitions(quillmoth_host_juce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0)
# The hosting SDK's own sources use multi-character constants on purpose.
target_compile_options(quillmoth_host_juce PRIVATE $<$<NOT:$<CXX_COMPILER_ID:MSVC>>:-Wno-multichar>)
if(QUILLMOTH_JUCE_IS_DEBIAN)
    target_link_libraries(quillmoth_host_juce PUBLIC PkgConfig::QUILLMOTH_SYSTEM_CODECS)
endif()

set(_quillmoth_host_dir "${CMAKE_CURRENT_SOURCE_DIR}/host")

# A host test program: links the hosting library (JUCE headers as system headers)
# and is told where the freshly built plug-in binaries are.
function(quillmoth_add_host_test target)
    add_executable(${target} ${ARGN} "${_quillmoth_host_dir}/HostTestMain.cpp"
        "${_quillmoth_host_dir}/HostedPlugin.cpp")
    target_link_libraries(${target} PRIVATE quillmoth_host_juce quillmoth_warnings GTest::gtest)
    target_include_directories(${target} SYSTEM PRIVATE
        $<TARGET_PROPERTY:quillmoth_host_juce,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:quillmoth_host_juce,COMPILE_DEFINITIONS>
        "QUILLMOTH_VST3_BUNDLE=\"$<GENEX_EVAL:$<TARGET_PROPERTY:QuillmothAnalogFlanger_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\""
        "QUILLMOTH_LV2_BUNDLE=\"$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>\"")
    target_include_directories(${target} PRIVATE "${_quillmoth_host_dir}")
    add_dependencies(${target} QuillmothAnalogFlanger_VST3 QuillmothAnalogFlanger_LV2)
endfunction()

quillmoth_add_host_test(quillmoth_host_conformance "${_quillmoth_host_dir}/ConformanceTests.cpp")
gtest_discover_tests(quillmoth_host_conformance
    TEST_PREFIX "host."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 LABELS host)

# The factory presets in each format, against the preset source.
quillmoth_add_host_test(quillmoth_host_presets "${_quillmoth_host_dir}/PresetTests.cpp")
target_compile_definitions(quillmoth_host_presets PRIVATE
    "QUILLMOTH_PRESET_SOURCE=\"${QUILLMOTH_PRESET_SOURCE}\""
    "QUILLMOTH_VST3_PRESET_DIR=\"${QUILLMOTH_VST3_PRESET_DIR}\"")
add_dependencies(quillmoth_host_presets quillmoth_factory_presets)
gtest_discover_tests(quillmoth_host_presets
    TEST_PREFIX "host."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 LABELS "host;presets")

# The stress program opens editors, so its tests (and their discovery) run inside
# a private X server started by the test command itself.
quillmoth_add_host_test(quillmoth_host_stress
    "${_quillmoth_host_dir}/StressTests.cpp"
    "${_quillmoth_host_dir}/EditorStressTests.cpp"
    "${_quillmoth_host_dir}/RendererMatchTests.cpp"
    "${_quillmoth_host_dir}/X11Wake.cpp")
find_package(X11 REQUIRED)
target_link_libraries(quillmoth_host_stress PRIVATE X11::X11)
set_target_properties(quillmoth_host_stress PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_SOURCE_DIR}/xvfb-run-test.sh")
gtest_discover_tests(quillmoth_host_stress
    TEST_PREFIX "host."
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300 LABELS "host;stress" RESOURCE_LOCK xvfb)

# The renderer is built from tools/, which is configured after this folder; whether
# it exists is only known once the whole project has been read.
function(_quillmoth_host_use_renderer)
    if(TARGET quillmoth-render)
        foreach(_target quillmoth_host_stress quillmoth_host_presets)
            add_dependencies(${_target} quillmoth-render)
            target_compile_definitions(${_target} PRIVATE
                "QUILLMOTH_RENDER_PROGRAM=\"$<TARGET_FILE:quillmoth-render>\"")
        endforeach()
    endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _quillmoth_host_use_renderer)

# Debian's LV2 tools read the bundle the way other LV2 hosts do.
find_program(QUILLMOTH_LV2INFO lv2info)
find_program(QUILLMOTH_LV2_VALIDATE lv2_validate)
if(QUILLMOTH_LV2INFO)
    add_test(NAME host.lv2info.FindsThePluginByUri
        COMMAND "${CMAKE_COMMAND}" -E env "LV2_PATH=$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>/.."
                "${QUILLMOTH_LV2INFO}" urn:quillmoth:analog-flanger)
    set_tests_properties(host.lv2info.FindsThePluginByUri PROPERTIES
        PASS_REGULAR_EXPRESSION "Quillmoth Analog Flanger" LABELS host)
endif()
if(QUILLMOTH_LV2INFO)
    add_test(NAME host.lv2info.ListsEveryFactoryPresetByName
        COMMAND bash "${_quillmoth_host_dir}/lv2-presets.sh" "$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>"
                "${QUILLMOTH_PRESET_SOURCE}")
    set_tests_properties(host.lv2info.ListsEveryFactoryPresetByName PROPERTIES LABELS "host;presets")
endif()
if(QUILLMOTH_LV2_VALIDATE)
    add_test(NAME host.lv2_validate.ReportsOnlyKnownGeneratorErrors
        COMMAND bash "${_quillmoth_host_dir}/lv2-validate.sh" "$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>")
    set_tests_properties(host.lv2_validate.ReportsOnlyKnownGeneratorErrors PROPERTIES LABELS host)
endif()
