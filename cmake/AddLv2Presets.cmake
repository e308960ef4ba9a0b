# Post-build step of the LV2 bundle: adds the files of another generator (here the
# factory presets of quillmoth-presets) to it. Every .ttl file in DATA is copied into the
# bundle, except DATA/manifest.ttl, whose statements are appended to the bundle's
# manifest. JUCE's generator has just rewritten manifest.ttl with one preset made from the
# plug-in's single program (no label, and a second, settings-less entry in hosts' preset
# menus); that preset is dropped.
#
#   cmake -D BUNDLE=<the .lv2 folder> -D DATA=<the generator's folder> -P AddLv2Presets.cmake
foreach(_required BUNDLE DATA)
    if(NOT IS_DIRECTORY "${${_required}}")
        message(FATAL_ERROR "AddLv2Presets: ${_required} is not a folder: '${${_required}}'")
    endif()
endforeach()

set(_manifest "${BUNDLE}/manifest.ttl")
file(READ "${_manifest}" _text)
string(REGEX REPLACE "<[^>\n]*:preset[0-9]+>\n(\t[^\n]*\n)+\n?" "" _text "${_text}")

# The statements appended by an earlier run of this step, when JUCE's generator did not
# run again in between, are replaced rather than added twice.
set(_marker "# Added by AddLv2Presets")
string(FIND "${_text}" "\n${_marker}\n" _earlier)
if(_earlier GREATER -1)
    string(SUBSTRING "${_text}" 0 ${_earlier} _text)
endif()
string(REGEX REPLACE "\n\n\n+" "\n\n" _text "${_text}")
string(REGEX REPLACE "\n+$" "\n" _text "${_text}")

file(READ "${DATA}/manifest.ttl" _entries)
file(WRITE "${_manifest}" "${_text}\n${_marker}\n${_entries}")

file(GLOB _names RELATIVE "${DATA}" "${DATA}/*.ttl")
list(REMOVE_ITEM _names "manifest.ttl")
foreach(_name IN LISTS _names)
    file(COPY "${DATA}/${_name}" DESTINATION "${BUNDLE}")
endforeach()
