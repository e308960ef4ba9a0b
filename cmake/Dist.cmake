# The release archive: dist/quillmoth-analog-flanger-<version>-linux-<arch>.tar.gz with
# the VST3 and LV2 bundles, the renderer, the VST3 factory presets, README, LICENSE,
# INSTALL and the install and uninstall scripts (cmake/make-archive.sh packs it).
#
#   cmake --build build --target quillmoth_archive
#
# A release build makes it as part of `all`; other builds only on request, and builds
# with sanitizers never (their binaries are not for shipping).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR QUILLMOTH_SANITIZE)
    return()
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    set(_quillmoth_archive_default ON)
else()
    set(_quillmoth_archive_default OFF)
endif()
option(QUILLMOTH_ARCHIVE_IN_ALL "Pack the release archive in every build" ${_quillmoth_archive_default})
if(NOT TARGET QuillmothAnalogFlanger_VST3 OR NOT TARGET QuillmothAnalogFlanger_LV2 OR NOT TARGET quillmoth-render)
    return()
endif()

set(QUILLMOTH_DIST_DIR "${PROJECT_SOURCE_DIR}/dist" CACHE PATH "Where the release archive is written")

# JUCE keeps the compiler's __DATE__ and __TIME__, which GCC takes from SOURCE_DATE_EPOCH
# (the build scripts set it to the commit's time). Naming the time on that one file's
# command line makes an incremental build recompile it when the commit changes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_core/juce_core_CompilationTime.cpp"
        PROPERTIES COMPILE_DEFINITIONS "QUILLMOTH_SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}")
endif()

# x86_64 or aarch64, as `uname -m` names the machines the archive is for.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _quillmoth_arch)
if(_quillmoth_arch MATCHES "^(amd64|x64)$")
    set(_quillmoth_arch x86_64)
elseif(_quillmoth_arch STREQUAL "arm64")
    set(_quillmoth_arch aarch64)
endif()
# Kept in the cache, where the build script and the tests read them.
set(QUILLMOTH_ARCHIVE_NAME "quillmoth-analog-flanger-${PROJECT_VERSION}-linux-${_quillmoth_arch}" CACHE INTERNAL "")
set(QUILLMOTH_ARCHIVE "${QUILLMOTH_DIST_DIR}/${QUILLMOTH_ARCHIVE_NAME}.tar.gz" CACHE INTERNAL "")

find_program(QUILLMOTH_STRIP NAMES ${CMAKE_STRIP} strip REQUIRED)


# Runs on every build of the target (a few seconds): the archive's time stamp follows the
# commit, which no file dependency sees.
if(QUILLMOTH_ARCHIVE_IN_ALL)
    set(_quillmoth_archive_all ALL)
endif()
add_custom_target(quillmoth_archive ${_quillmoth_archive_all}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUILLMOTH_DIST_DIR}"
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/make-archive.sh" "${QUILLMOTH_ARCHIVE}" "${QUILLMOTH_ARCHIVE_NAME}"
            "${QUILLMOTH_STRIP}" "${PROJECT_SOURCE_DIR}"
            "$<GENEX_EVAL:$<TARGET_PROPERTY:QuillmothAnalogFlanger_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            "$<TARGET_FILE_DIR:QuillmothAnalogFlanger_LV2>" "$<TARGET_FILE:quillmoth-render>"
            "${QUILLMOTH_VST3_PRESET_DIR}"
    COMMENT "Packing ${QUILLMOTH_ARCHIVE_NAME}.tar.gz"
    VERBATIM)
add_dependencies(quillmoth_archive QuillmothAnalogFlanger_VST3 QuillmothAnalogFlanger_LV2 quillmoth-render
    quillmoth_factory_presets)

# The LV2 bundle is the folder the LV2 target builds into; a UI built into the same
# folder travels with it, once the whole project (wherever it defines the UI) is read.
function(_quillmoth_archive_lv2_ui)
    if(TARGET QuillmothAnalogFlanger_LV2_UI)
        add_dependencies(quillmoth_archive QuillmothAnalogFlanger_LV2_UI)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _quillmoth_archive_lv2_ui)
