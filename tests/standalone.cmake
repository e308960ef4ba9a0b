# The Standalone app in a real window: it opens at the editor's size, draws, and
# quits cleanly when its close button is clicked.
add_test(NAME standalone.window
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/xvfb-run-test.sh"
            "${CMAKE_CURRENT_SOURCE_DIR}/standalone/standalone-window.sh"
            "$<TARGET_FILE:QuillmothAnalogFlanger_Standalone>"
            "${CMAKE_CURRENT_BINARY_DIR}/standalone-window.png")
set_tests_properties(standalone.window PROPERTIES TIMEOUT 120 LABELS standalone RESOURCE_LOCK xvfb)
