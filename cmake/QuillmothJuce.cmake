# Locates JUCE 8.0.6, in this order:
#   1. a JUCE source tree given with -DQUILLMOTH_JUCE_DIR=...
#   2. an installed JUCE 8 CMake package
#   3. on Debian/Ubuntu, Debian's source package, unpacked into .cache/ by scripts/fetch-juce.sh
#   4. the upstream release tag, through FetchContent
# Sets QUILLMOTH_JUCE_SOURCE to a short description and QUILLMOTH_JUCE_IS_DEBIAN when
# the tree is Debian's (which links the system's png, jpeg, zlib and FLAC libraries).

set(QUILLMOTH_JUCE_VERSION 8.0.6)
set(QUILLMOTH_JUCE_DIR "" CACHE PATH "A JUCE ${QUILLMOTH_JUCE_VERSION} source tree to build against")
set(QUILLMOTH_JUCE_IS_DEBIAN OFF)

function(_quillmoth_tree_is_debian dir out)
    if(EXISTS "${dir}/debian/patches/debian_fixed-defines.patch")
        set(${out} ON PARENT_SCOPE)
    else()
        set(${out} OFF PARENT_SCOPE)
    endif()
endfunction()

function(_quillmoth_check_tree_version dir)
    file(STRINGS "${dir}/CMakeLists.txt" _line REGEX "project\\(JUCE VERSION")
    if(NOT _line MATCHES "VERSION ${QUILLMOTH_JUCE_VERSION}")
        message(FATAL_ERROR "${dir} is not JUCE ${QUILLMOTH_JUCE_VERSION} (${_line})")
    endif()
endfunction()

if(QUILLMOTH_JUCE_DIR)
    _quillmoth_check_tree_version("${QUILLMOTH_JUCE_DIR}")
    _quillmoth_tree_is_debian("${QUILLMOTH_JUCE_DIR}" QUILLMOTH_JUCE_IS_DEBIAN)
    add_subdirectory("${QUILLMOTH_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    set(QUILLMOTH_JUCE_SOURCE "source tree ${QUILLMOTH_JUCE_DIR}")
    return()
endif()

find_package(JUCE ${QUILLMOTH_JUCE_VERSION} EXACT CONFIG QUIET)
if(JUCE_FOUND)
    set(QUILLMOTH_JUCE_SOURCE "installed package ${JUCE_DIR}")
    return()
endif()

find_program(QUILLMOTH_APT_GET apt-get)
find_program(QUILLMOTH_DPKG_SOURCE dpkg-source)
if(QUILLMOTH_APT_GET AND QUILLMOTH_DPKG_SOURCE AND NOT APPLE AND NOT WIN32)
    execute_process(
        COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-juce.sh"
        OUTPUT_VARIABLE _juce_dir
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _fetch_result)
    if(_fetch_result EQUAL 0 AND EXISTS "${_juce_dir}/CMakeLists.txt")
        _quillmoth_check_tree_version("${_juce_dir}")
        set(QUILLMOTH_JUCE_IS_DEBIAN ON)
        add_subdirectory("${_juce_dir}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
        set(QUILLMOTH_JUCE_SOURCE "Debian source package in ${_juce_dir}")
        return()
    endif()
    message(STATUS "Debian's JUCE source package could not be fetched; trying upstream")
endif()

include(FetchContent)
FetchContent_Declare(juce
    GIT_REPOSITORY https://github.com/juce-framework/JUCE.git
    GIT_TAG ${QUILLMOTH_JUCE_VERSION}
    GIT_SHALLOW TRUE)
FetchContent_MakeAvailable(juce)
set(QUILLMOTH_JUCE_SOURCE "upstream tag ${QUILLMOTH_JUCE_VERSION}")
