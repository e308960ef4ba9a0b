# Factory presets. presets/factory-presets.json is the one place they are written; at
# build time quillmoth-presets, built on the plug-in's shared code so that every stored
# state is the plug-in's own, makes the VST3 preset files, the LV2 bundle's data (its
# manifest, the plug-in's description from the parameter table, and the presets as port
# values) and the table the renderer compiles in.

set(QUILLMOTH_PRESET_SOURCE "${PROJECT_SOURCE_DIR}/presets/factory-presets.json")
set(QUILLMOTH_VST3_PRESET_DIR "${CMAKE_BINARY_DIR}/presets/vst3")
set(QUILLMOTH_PRESET_HEADER_DIR "${CMAKE_BINARY_DIR}/presets/include")

# Reading the source and writing and reading each format's files; the renderer and the
# tests use it too.
add_library(quillmoth_preset_code STATIC tools/FactoryPresets.cpp tools/Lv2Presets.cpp tools/VstPreset.cpp
    formats/lv2/Lv2BundleData.cpp)
quillmoth_link_shared_code(quillmoth_preset_code)
target_include_directories(quillmoth_preset_code PUBLIC "${PROJECT_SOURCE_DIR}/tools" "${PROJECT_SOURCE_DIR}/formats/lv2")

add_executable(quillmoth-presets tools/quillmoth-presets.cpp)
target_link_libraries(quillmoth-presets PRIVATE quillmoth_preset_code)
quillmoth_link_shared_code(quillmoth-presets)
get_target_property(_quillmoth_company QuillmothAnalogFlanger JUCE_COMPANY_NAME)
get_target_property(_quillmoth_website QuillmothAnalogFlanger JUCE_COMPANY_WEBSITE)
get_target_property(_quillmoth_email QuillmothAnalogFlanger JUCE_COMPANY_EMAIL)
set(QUILLMOTH_LV2_LICENCE "https://quillmoth.example/licence" CACHE STRING "URI of the plug-in's licence")
target_compile_definitions(quillmoth-presets PRIVATE
    "QUILLMOTH_COMPANY_NAME=\"${_quillmoth_company}\""
    "QUILLMOTH_COMPANY_WEBSITE=\"${_quillmoth_website}\""
    "QUILLMOTH_COMPANY_EMAIL=\"${_quillmoth_email}\""
    "QUILLMOTH_LV2_LICENCE=\"${QUILLMOTH_LV2_LICENCE}\"")

# The generator leaves a file alone when its content is unchanged, so a rebuild of the
# generator alone does not recompile the renderer. The LV2 data goes straight into the
# bundle (QUILLMOTH_LV2_BUNDLE_DIR, the LV2 binary's folder).
set(_quillmoth_lv2_presets "${QUILLMOTH_LV2_BUNDLE_DIR}/presets.ttl" "${QUILLMOTH_LV2_BUNDLE_DIR}/manifest.ttl"
    "${QUILLMOTH_LV2_BUNDLE_DIR}/QuillmothAnalogFlanger.ttl")
set(_quillmoth_preset_header "${QUILLMOTH_PRESET_HEADER_DIR}/FactoryPresetData.h")
set(_quillmoth_vst3_stamp "${CMAKE_BINARY_DIR}/presets/vst3.stamp")
add_custom_command(
    OUTPUT ${_quillmoth_lv2_presets} "${_quillmoth_preset_header}" "${_quillmoth_vst3_stamp}"
    COMMAND quillmoth-presets "${QUILLMOTH_PRESET_SOURCE}" --vst3 "${QUILLMOTH_VST3_PRESET_DIR}"
            --lv2 "${QUILLMOTH_LV2_BUNDLE_DIR}" --header "${_quillmoth_preset_header}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${_quillmoth_vst3_stamp}"
    DEPENDS quillmoth-presets "${QUILLMOTH_PRESET_SOURCE}"
    COMMENT "Making the factory presets"
    VERBATIM)
add_custom_target(quillmoth_factory_presets ALL DEPENDS ${_quillmoth_lv2_presets} "${_quillmoth_preset_header}"
    "${_quillmoth_vst3_stamp}")
