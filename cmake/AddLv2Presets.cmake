# Post-build step of the LV2 bundle: puts the factory presets made by quillmoth-presets
# into it. JUCE's generator has just rewritten manifest.ttl with one preset made from the
# plug-in's single program (which would show as a second, settings-less entry in hosts'
# preset menus); that preset is dropped and the factory presets' entries are appended.
#
#   cmake -D BUNDLE=<the .lv2 folder> -D PRESETS=<quillmoth-presets --lv2 folder> -P AddLv2Presets.cmake
foreach(_required BUNDLE PRESETS)
    if(NOT IS_DIRECTORY "${${_required}}")
        message(FATAL_ERROR "AddLv2Presets: ${_required} is not a folder: '${${_required}}'")
    endif()
endforeach()

set(_manifest "${BUNDLE}/manifest.ttl")
set(_marker "# Factory presets")
file(READ "${_manifest}" _text)
string(FIND "${_text}" "\n${_marker}\n" _earlier)
if(_earlier GREATER -1)
    string(SUBSTRING "${_text}" 0 ${_earlier} _text)
    string(APPEND _text "\n")
endif()
string(REGEX REPLACE "<[^>\n]*:preset[0-9]+>\n(\t[^\n]*\n)+\n?" "" _text "${_text}")
string(REGEX REPLACE "\n\n\n+" "\n\n" _text "${_text}")
string(REGEX REPLACE "\n+$" "\n" _text "${_text}")
file(READ "${PRESETS}/manifest-presets.ttl" _entries)
file(WRITE "${_manifest}" "${_text}${_entries}")
file(COPY "${PRESETS}/presets.ttl" DESTINATION "${BUNDLE}")
