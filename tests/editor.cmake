# Editor tests: the plug-in's editor in a real window on a virtual X display.
# Every test command starts its own display through xvfb-run (one at a time: xvfb-run -a
# can pick the same display for two tests started together), so the tests run
# the same from ctest, from CI and by hand without a desktop session.
find_program(QUILLMOTH_XVFB_RUN xvfb-run)
if(NOT QUILLMOTH_XVFB_RUN)
    message(WARNING "xvfb-run not found, so the editor tests are left out (scripts/setup.sh installs xvfb)")
    return()
endif()

add_executable(quillmoth_editor_tests
    EditorTestMain.cpp
    EditorTests.cpp
    ScreenGrab.cpp
    X11Wake.cpp
    HostNotificationTests.cpp)
find_package(X11 REQUIRED)
quillmoth_link_shared_code(quillmoth_editor_tests)
# X11: the test program is the host, and a host owns the X error handler.
target_link_libraries(quillmoth_editor_tests PRIVATE QuillmothAssets GTest::gtest X11::X11)
target_compile_definitions(quillmoth_editor_tests PRIVATE
    "QUILLMOTH_EDITOR_SNAPSHOT=\"${CMAKE_CURRENT_BINARY_DIR}/editor-snapshot.png\""
    "QUILLMOTH_EDITOR_SNAPSHOT_SYNC=\"${CMAKE_CURRENT_BINARY_DIR}/editor-snapshot-sync.png\""
    "QUILLMOTH_EDITOR_SNAPSHOT_LARGE=\"${CMAKE_CURRENT_BINARY_DIR}/editor-snapshot-1600x800.png\""
    "QUILLMOTH_EDITOR_SNAPSHOT_2X=\"${CMAKE_CURRENT_BINARY_DIR}/editor-screen-2x.png\"")

# The display wraps both the listing of the tests and each test run.
set_target_properties(quillmoth_editor_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_SOURCE_DIR}/xvfb-run-test.sh")
gtest_discover_tests(quillmoth_editor_tests
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS editor TIMEOUT 300 RESOURCE_LOCK xvfb)
