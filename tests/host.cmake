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
        "QUILLMOTH_VERSION=\"${PROJECT_VERSION}\""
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

# A hostile signal while the host moves the settings, at blocks of 1, 7 and 512; the
# renders are what the cross build compares with its own (tests/cross.cmake).
quillmoth_add_host_test(quillmoth_host_render "${_quillmoth_host_dir}/HostRenderTests.cpp")
gtest_discover_tests(quillmoth_host_render
    TEST_PREFIX "host."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS host)

# The stress program opens editors, so its tests (and their discovery) run inside
# a private X server started by the test command itself.
quillmoth_add_host_test(quillmoth_host_stress
    "${_quillmoth_host_dir}/StressTests.cpp"
    "${_quillmoth_host_dir}/EditorStressTests.cpp"
    "${_quillmoth_host_dir}/RendererMatchTests.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/X11Wake.cpp")
find_package(X11 REQUIRED)
target_link_libraries(quillmoth_host_stress PRIVATE X11::X11)
set_target_properties(quillmoth_host_stress PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_SOURCE_DIR}/xvfb-run-test.sh;${CMAKE_CROSSCOMPILING_EMULATOR}")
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

# Debian's LV2 tools read the bundle the way other LV2 hosts do; the LV2 specification
# installed beside them gives the class labels.
find_program(QUILLMOTH_LV2INFO lv2info)
find_program(QUILLMOTH_LV2_VALIDATE lv2_validate)
find_program(QUILLMOTH_SORDI sordi)
set(_quillmoth_lv2_dir "$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>")
if(QUILLMOTH_LV2INFO)
    add_test(NAME host.lv2info.FindsTheFlangerByUri
        COMMAND "${CMAKE_COMMAND}" -E env "LV2_PATH=${_quillmoth_lv2_dir}/..:/usr/lib/lv2"
                "${QUILLMOTH_LV2INFO}" "${QUILLMOTH_LV2_URI}")
    set_tests_properties(host.lv2info.FindsTheFlangerByUri PROPERTIES
        PASS_REGULAR_EXPRESSION "Name: +Quillmoth Analog Flanger\n\tClass: +Flanger Plugin\n" LABELS host)
endif()
if(QUILLMOTH_LV2INFO)
    add_test(NAME host.lv2info.ListsEveryFactoryPresetByName
        COMMAND bash "${_quillmoth_host_dir}/lv2-presets.sh" "$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>"
                "${QUILLMOTH_PRESET_SOURCE}")
    set_tests_properties(host.lv2info.ListsEveryFactoryPresetByName PROPERTIES LABELS "host;presets")
endif()
if(QUILLMOTH_LV2_VALIDATE)
    add_test(NAME host.lv2_validate.ReportsNoErrorOrWarning
        COMMAND bash "${_quillmoth_host_dir}/lv2-validate.sh" "${_quillmoth_lv2_dir}")
    set_tests_properties(host.lv2_validate.ReportsNoErrorOrWarning PROPERTIES LABELS host)
endif()
if(QUILLMOTH_SORDI)
    add_test(NAME host.lv2_data.DescribesTheControlsAndTheRelease
        COMMAND "${Python3_EXECUTABLE}" "${_quillmoth_host_dir}/lv2-data.py" "${_quillmoth_lv2_dir}"
                --uri "${QUILLMOTH_LV2_URI}" --version "${PROJECT_VERSION}")
    set_tests_properties(host.lv2_data.DescribesTheControlsAndTheRelease PROPERTIES LABELS host)
endif()

# Real LV2 hosts from Debian run the built bundle: lv2apply (lilv-utils, no host features,
# one sample per run) must give the renderer's output bit for bit, and jalv under JACK's
# dummy driver must show the default values and apply a factory preset. A host that
# cannot be found or started fails the test. Being uninstrumented programs, they cannot
# load a sanitizer build's plug-in; the release build runs them.
if(NOT QUILLMOTH_SANITIZE)
add_test(NAME host.lv2apply.RendersLikeTheRendererBitForBit
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_SOURCE_DIR}/lv2/lv2apply-matches-renderer.py"
            --renderer "$<$<TARGET_EXISTS:quillmoth-render>:$<TARGET_FILE:quillmoth-render>>"
            --bundle "${_quillmoth_lv2_dir}" --uri "${QUILLMOTH_LV2_URI}")
set_tests_properties(host.lv2apply.RendersLikeTheRendererBitForBit PROPERTIES LABELS "host;lv2" TIMEOUT 300)
add_test(NAME host.jalv.ShowsTheDefaultsAndLoadsAPreset
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/lv2/jalv-controls.sh" "${_quillmoth_lv2_dir}" "${QUILLMOTH_LV2_URI}"
            "${QUILLMOTH_PRESET_SOURCE}")
set_tests_properties(host.jalv.ShowsTheDefaultsAndLoadsAPreset PROPERTIES LABELS "host;lv2" TIMEOUT 120
    RESOURCE_LOCK jack)
endif()

# Steinberg's validator, built once from Debian's vst3sdk source into the cache. It is
# not built with the sanitizers, so it cannot load a plug-in that is; the release
# build runs it.
set(QUILLMOTH_VST3_VALIDATOR "" CACHE FILEPATH "Steinberg's VST3 validator (built from Debian's source when empty)")
if(NOT QUILLMOTH_SANITIZE)
    set(_validator "${QUILLMOTH_VST3_VALIDATOR}")
    if(NOT _validator AND QUILLMOTH_JUCE_IS_DEBIAN)
        execute_process(
            COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-vst3-validator.sh"
            OUTPUT_VARIABLE _validator
            OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE _validator_result)
        if(NOT _validator_result EQUAL 0)
            set(_validator "")
        endif()
    endif()
    if(_validator)
        # Its module loader takes the bundle directory, not the library inside.
        add_test(NAME host.vst3_validator.PassesEveryExtensiveTest
            COMMAND "${_validator}" -e
                    "$<GENEX_EVAL:$<TARGET_PROPERTY:QuillmothAnalogFlanger_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
        set_tests_properties(host.vst3_validator.PassesEveryExtensiveTest PROPERTIES
            FAIL_REGULAR_EXPRESSION "[1-9][0-9]* tests? failed" TIMEOUT 600 LABELS host)
    else()
        message(WARNING "Steinberg's VST3 validator could not be built (scripts/fetch-vst3-validator.sh); "
                        "its test is left out")
    endif()
endif()
