# Factory presets. presets/factory-presets.json is the one place they are written; at
# build time quillmoth-presets, built on the plug-in's shared code so that every stored
# state is the plug-in's own, makes the VST3 preset files, the LV2 bundle's preset data
# and the table the renderer compiles in.

set(QUILLMOTH_PRESET_SOURCE "${PROJECT_SOURCE_DIR}/presets/factory-presets.json")
set(QUILLMOTH_VST3_PRESET_DIR "${CMAKE_BINARY_DIR}/presets/vst3")
set(QUILLMOTH_LV2_PRESET_DIR "${CMAKE_BINARY_DIR}/presets/lv2")
set(QUILLMOTH_PRESET_HEADER_DIR "${CMAKE_BINARY_DIR}/presets/include")

# Reading the source and writing and reading each format's files; the renderer and the
# tests use it too.
add_library(quillmoth_preset_code STATIC tools/FactoryPresets.cpp tools/Lv2Presets.cpp tools/VstPreset.cpp)
quillmoth_link_shared_code(quillmoth_preset_code)
target_include_directories(quillmoth_preset_code PUBLIC "${PROJECT_SOURCE_DIR}/tools")

add_executable(quillmoth-presets tools/quillmoth-presets.cpp)
target_link_libraries(quillmoth-presets PRIVATE quillmoth_preset_code)
quillmoth_link_shared_code(quillmoth-presets)

# The generator leaves a file alone when its content is unchanged, so a rebuild of the
# generator alone does not relink the LV2 bundle or recompile the renderer.
set(_quillmoth_lv2_presets "${QUILLMOTH_LV2_PRESET_DIR}/presets.ttl" "${QUILLMOTH_LV2_PRESET_DIR}/manifest.ttl")
set(_quillmoth_preset_header "${QUILLMOTH_PRESET_HEADER_DIR}/FactoryPresetData.h")
set(_quillmoth_vst3_stamp "${CMAKE_BINARY_DIR}/presets/vst3.stamp")
add_custom_command(
    OUTPUT ${_quillmoth_lv2_presets} "${_quillmoth_preset_header}" "${_quillmoth_vst3_stamp}"
    COMMAND quillmoth-presets "${QUILLMOTH_PRESET_SOURCE}" --vst3 "${QUILLMOTH_VST3_PRESET_DIR}"
            --lv2 "${QUILLMOTH_LV2_PRESET_DIR}" --header "${_quillmoth_preset_header}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${_quillmoth_vst3_stamp}"
    DEPENDS quillmoth-presets "${QUILLMOTH_PRESET_SOURCE}"
    COMMENT "Making the factory presets"
    VERBATIM)
add_custom_target(quillmoth_factory_presets ALL DEPENDS ${_quillmoth_lv2_presets} "${_quillmoth_preset_header}"
    "${_quillmoth_vst3_stamp}")

# The LV2 bundle carries the presets: the step that completes JUCE's LV2 data copies
# them in. A changed preset relinks the bundle so that the step runs again.
if(TARGET QuillmothAnalogFlanger_LV2)
    quillmoth_add_lv2_data(DIRECTORY "${QUILLMOTH_LV2_PRESET_DIR}" DEPENDS quillmoth_factory_presets)
    set_property(TARGET QuillmothAnalogFlanger_LV2 APPEND PROPERTY LINK_DEPENDS ${_quillmoth_lv2_presets})
endif()
