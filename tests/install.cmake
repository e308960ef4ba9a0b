# `cmake --install` into a temporary home, then the installed copies are loaded.
if(TARGET quillmoth_host_conformance AND TARGET quillmoth_host_presets)
    add_test(NAME install.user_folders
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/install/install-and-load.sh" "${CMAKE_BINARY_DIR}"
                "$<TARGET_FILE:quillmoth_host_conformance>" "$<TARGET_FILE:quillmoth_host_presets>")
    set_tests_properties(install.user_folders PROPERTIES TIMEOUT 300 LABELS install RUN_SERIAL TRUE)
endif()

# The release archive (cmake/Dist.cmake, read after this folder): its contents, install.sh
# into a temporary home and uninstall.sh, then the installed copies in the host tests.
function(_quillmoth_archive_test)
    if(QUILLMOTH_ARCHIVE AND TARGET quillmoth_host_conformance)
        add_test(NAME install.archive
            COMMAND bash "${PROJECT_SOURCE_DIR}/tests/archive/install-archive.sh" "${QUILLMOTH_ARCHIVE}"
                    "$<TARGET_FILE:quillmoth_host_conformance>")
        set_tests_properties(install.archive PROPERTIES TIMEOUT 300 LABELS install)
    endif()
endfunction()
if(NOT CMAKE_CROSSCOMPILING)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _quillmoth_archive_test)
endif()
