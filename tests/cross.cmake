# The product built for another processor (64-bit Arm, cmake/aarch64-linux-gnu.cmake)
# against the native x86-64 release build of the same commit, its programs run under
# qemu as a Cortex-A72. scripts/test.sh runs these tests (label "aarch64") after the
# native build.
#
# In the native build this file only notes where that build's artefacts are
# (quillmoth-artefacts.cmake in its build folder); the cross build reads the note.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_quillmoth_cross_dir "${CMAKE_CURRENT_SOURCE_DIR}/cross")

if(NOT CMAKE_CROSSCOMPILING)
    set(_note "${CMAKE_BINARY_DIR}/quillmoth-artefacts.cmake")
    set(_content "# Written by the native build (tests/cross.cmake) for the cross build's comparisons.\n")
    string(APPEND _content "set(QUILLMOTH_NATIVE_ENGINE_FIXTURE \"${CMAKE_CURRENT_BINARY_DIR}/engine-fixture.f32\")\n")
    string(APPEND _content "set(QUILLMOTH_NATIVE_LV2_BUNDLE \"$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>\")\n")
    if(TARGET quillmoth_host_render)
        string(APPEND _content "set(QUILLMOTH_NATIVE_HOST_RENDER \"$<TARGET_FILE:quillmoth_host_render>\")\n")
    endif()
    file(GENERATE OUTPUT "${_note}" CONTENT "${_content}")
    # The renderer is defined after the tests; its path is added once everything is read.
    function(_quillmoth_note_renderer)
        if(TARGET quillmoth-render)
            file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/quillmoth-artefacts.cmake.render" CONTENT
                "set(QUILLMOTH_NATIVE_RENDER \"$<TARGET_FILE:quillmoth-render>\")\n")
        endif()
    endfunction()
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _quillmoth_note_renderer)
    return()
endif()

set(QUILLMOTH_NATIVE_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH "The native release build to compare with")
set(_note "${QUILLMOTH_NATIVE_BUILD}/quillmoth-artefacts.cmake")
set(_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
set(_label aarch64)
set(_work "${CMAKE_CURRENT_BINARY_DIR}/cross")
add_custom_target(quillmoth_cross_tests)

# A test that cannot compare because the native build is missing fails, saying why.
function(_quillmoth_cross_test name)
    if(NOT EXISTS "${_note}" OR NOT EXISTS "${_note}.render")
        add_test(NAME ${name} COMMAND sh -c "echo 'no native build to compare with: configure and build ${QUILLMOTH_NATIVE_BUILD} first'; exit 1")
    else()
        add_test(NAME ${name} ${ARGN})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS ${_label} TIMEOUT 1200)
endfunction()
include("${_note}" OPTIONAL)
include("${_note}.render" OPTIONAL)

# The engine renders the x86 build's fixture to the same bits, on NEON kernels.
add_executable(quillmoth_aarch64_tests VoiceTests.cpp EngineFixture.cpp aarch64/MatchesX86Tests.cpp
    aarch64/RunsNeonTests.cpp)
quillmoth_link_shared_code(quillmoth_aarch64_tests)
target_link_libraries(quillmoth_aarch64_tests PRIVATE GTest::gtest GTest::gtest_main)
target_compile_options(quillmoth_aarch64_tests PRIVATE ${QUILLMOTH_FLOAT_FLAGS})
target_compile_definitions(quillmoth_aarch64_tests PRIVATE
    "QUILLMOTH_X86_FIXTURE=\"${QUILLMOTH_NATIVE_ENGINE_FIXTURE}\"")
add_dependencies(quillmoth_cross_tests quillmoth_aarch64_tests)
_quillmoth_cross_test(aarch64.engine_matches_x86_on_neon COMMAND quillmoth_aarch64_tests --gtest_brief=1)

# (The processor's whole unit suite takes over seven minutes under qemu; what depends on
# the processor, the output, is compared with the x86 build below instead.)

# The renderer gives the x86 renderer's bits.
_quillmoth_cross_test(aarch64.renderer_matches_x86
    COMMAND bash "${_quillmoth_cross_dir}/compare-renderers.sh" "${QUILLMOTH_NATIVE_RENDER}"
            "$<TARGET_FILE:quillmoth-render>" "${PROJECT_SOURCE_DIR}/examples/demo-clip.wav" "${_work}/renderer"
            ${_emulator})

# The VST3 and LV2 in JUCE's host: ten parameters, state round trip, layouts ...
add_dependencies(quillmoth_cross_tests quillmoth_host_conformance quillmoth_host_render)
_quillmoth_cross_test(aarch64.host_conformance COMMAND quillmoth_host_conformance --gtest_brief=1)
# ... and the hosted renders with moving settings give the x86 plug-ins' bits.
_quillmoth_cross_test(aarch64.host_render_matches_x86
    COMMAND bash "${_quillmoth_cross_dir}/compare-host-renders.sh" "${QUILLMOTH_NATIVE_HOST_RENDER}"
            "$<TARGET_FILE:quillmoth_host_render>" "${_work}/host-render" ${_emulator})

# Debian's arm64 lv2apply runs our LV2 plug-in to the bits of the native lv2apply. It
# needs an LV2 plug-in with control ports: JUCE's own LV2 wrapper has none.
get_target_property(_lv2_kind QuillmothAnalogFlanger_LV2 JUCE_TARGET_KIND_STRING)
find_program(QUILLMOTH_LV2APPLY lv2apply)
if(NOT _lv2_kind STREQUAL "LV2")
    execute_process(
        COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-lv2apply-arm64.sh"
        OUTPUT_VARIABLE QUILLMOTH_LV2APPLY_ARM64
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _fetched)
    if(NOT _fetched EQUAL 0 OR NOT QUILLMOTH_LV2APPLY)
        set(QUILLMOTH_LV2APPLY_ARM64 "lv2apply-arm64-is-missing")
    endif()
    _quillmoth_cross_test(aarch64.lv2apply_matches_x86
        COMMAND bash "${_quillmoth_cross_dir}/compare-lv2apply.sh" "${QUILLMOTH_LV2APPLY}"
                "${QUILLMOTH_NATIVE_LV2_BUNDLE}" "${QUILLMOTH_LV2APPLY_ARM64}"
                "$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>" "${QUILLMOTH_LV2_URI}"
                "${PROJECT_SOURCE_DIR}/examples/demo-clip.wav" "${_work}/lv2apply" ${_emulator})
else()
    message(STATUS "aarch64: the lv2apply comparison waits for an LV2 plug-in with control ports")
endif()

# The Standalone app opens its window under Xvfb, draws, resizes and quits cleanly.
add_dependencies(quillmoth_cross_tests QuillmothAnalogFlanger_Standalone)
add_test(NAME aarch64.standalone_window
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/xvfb-run-test.sh"
            "${CMAKE_CURRENT_SOURCE_DIR}/standalone/standalone-window.sh"
            "$<TARGET_FILE:QuillmothAnalogFlanger_Standalone>" "${_work}/standalone-window.png" ${_emulator})
set_tests_properties(aarch64.standalone_window PROPERTIES TIMEOUT 300 LABELS ${_label} RESOURCE_LOCK xvfb)

# The benchmark runs (its figures under an emulator mean nothing; a Raspberry Pi's do).
# The benchmarks are defined after this folder.
function(_quillmoth_cross_benchmark_test)
    if(TARGET quillmoth_benchmarks)
        add_dependencies(quillmoth_cross_tests quillmoth_benchmarks)
        add_test(NAME aarch64.benchmark_runs
            COMMAND quillmoth_benchmarks --benchmark_filter=processor/moving/256 --benchmark_min_time=0.01)
        set_tests_properties(aarch64.benchmark_runs PROPERTIES TIMEOUT 600 LABELS aarch64)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _quillmoth_cross_benchmark_test)

# The release archive installs and uninstalls exactly, and the installed copies load.
# The archive is named in cmake/Dist.cmake, read after this folder.
function(_quillmoth_cross_archive_test)
    if(QUILLMOTH_ARCHIVE)
        add_test(NAME aarch64.archive_installs
            COMMAND bash "${PROJECT_SOURCE_DIR}/tests/archive/install-archive.sh" "${QUILLMOTH_ARCHIVE}"
                    "$<TARGET_FILE:quillmoth_host_conformance>" ${CMAKE_CROSSCOMPILING_EMULATOR})
        set_tests_properties(aarch64.archive_installs PROPERTIES TIMEOUT 900 LABELS aarch64)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _quillmoth_cross_archive_test)
