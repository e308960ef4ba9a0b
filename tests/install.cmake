# `cmake --install` into a temporary home, then the installed copies are loaded.
if(TARGET quillmoth_host_conformance AND TARGET quillmoth_host_presets)
    add_test(NAME install.user_folders
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/install/install-and-load.sh" "${CMAKE_BINARY_DIR}"
                "$<TARGET_FILE:quillmoth_host_conformance>" "$<TARGET_FILE:quillmoth_host_presets>")
    set_tests_properties(install.user_folders PROPERTIES TIMEOUT 300 LABELS install RUN_SERIAL TRUE)
endif()
