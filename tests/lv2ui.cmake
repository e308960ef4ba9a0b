# The LV2 UI library in a test host: loaded with dlopen, shown in the host's own X window
# on a virtual display, driven with real pointer and key events (XTest).
find_program(QUILLMOTH_XVFB_RUN xvfb-run)
find_package(X11 REQUIRED)
if(NOT QUILLMOTH_XVFB_RUN OR NOT X11_XTest_FOUND)
    message(WARNING "xvfb-run or XTest not found, so the LV2 UI tests are left out (scripts/setup.sh installs them)")
    return()
endif()

add_executable(quillmoth_lv2ui_tests Lv2UiTests.cpp)
quillmoth_link_shared_code(quillmoth_lv2ui_tests)
target_link_libraries(quillmoth_lv2ui_tests PRIVATE GTest::gtest X11::X11 X11::Xtst ${CMAKE_DL_LIBS})
target_compile_definitions(quillmoth_lv2ui_tests PRIVATE
    "QUILLMOTH_LV2_URI=\"${QUILLMOTH_LV2_URI}\""
    "QUILLMOTH_LV2_UI_URI=\"${QUILLMOTH_LV2_UI_URI}\""
    "QUILLMOTH_LV2_UI_BINARY=\"$<TARGET_FILE:QuillmothAnalogFlanger_LV2_UI>\"")
add_dependencies(quillmoth_lv2ui_tests QuillmothAnalogFlanger_LV2_UI)

set_target_properties(quillmoth_lv2ui_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_SOURCE_DIR}/xvfb-run-test.sh")
gtest_discover_tests(quillmoth_lv2ui_tests
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS editor TIMEOUT 300 RESOURCE_LOCK xvfb)

# A real host: jalv.gtk3 opens the UI from the bundle under JACK's dummy driver. Only our
# own LV2 client's bundle declares this UI (JUCE's LV2 wrapper declares its own).
get_target_property(_quillmoth_juce_formats QuillmothAnalogFlanger JUCE_FORMATS)
if("LV2" IN_LIST _quillmoth_juce_formats)
    message(STATUS "The LV2 bundle is JUCE's, which does not declare the LV2 UI: jalv's UI test is left out")
elseif(QUILLMOTH_SANITIZE)
    # Debian's jalv is not instrumented and cannot load an instrumented UI; the release
    # build runs it.
else()
    add_test(NAME lv2ui.jalv_shows_ui
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/xvfb-run-test.sh" bash "${CMAKE_CURRENT_SOURCE_DIR}/lv2ui/jalv-shows-ui.sh"
                "$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>" "${QUILLMOTH_LV2_URI}" "${QUILLMOTH_LV2_UI_URI}"
                "${CMAKE_CURRENT_BINARY_DIR}/lv2ui-jalv.png")
    set_tests_properties(lv2ui.jalv_shows_ui PROPERTIES LABELS editor TIMEOUT 120 RESOURCE_LOCK xvfb)
endif()
