# `cmake --install` puts the plug-ins where hosts look for them. Without a prefix of
# its own (CMake's default one) that is the user's plug-in folders, resolved when the
# install runs; with a prefix (`--prefix /usr`), the system layout under it.
if(APPLE)
    set(_user_vst3 "$ENV{HOME}/Library/Audio/Plug-Ins/VST3")
    set(_user_lv2 "$ENV{HOME}/Library/Audio/Plug-Ins/LV2")
    set(_user_au "$ENV{HOME}/Library/Audio/Plug-Ins/Components")
else()
    set(_user_vst3 "$ENV{HOME}/.vst3")
    set(_user_lv2 "$ENV{HOME}/.lv2")
    set(_user_au "")
endif()

# Installs one built file or bundle: into user_dir under CMake's default prefix, into
# system_dir under any other prefix. type is DIRECTORY (a bundle) or PROGRAM.
function(_quillmoth_install target file user_dir system_dir type component)
    if(NOT TARGET ${target})
        return()
    endif()
    string(REPLACE "$ENV{HOME}" "\$ENV{HOME}" _user "${user_dir}")
    install(CODE "
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr/local\")
            set(_destination \"${_user}\")
        else()
            set(_destination \"\${CMAKE_INSTALL_PREFIX}/${system_dir}\")
        endif()
        file(INSTALL DESTINATION \"\${_destination}\" TYPE ${type} FILES \"${file}\" USE_SOURCE_PERMISSIONS)
    " COMPONENT ${component})
endfunction()

if(TARGET QuillmothAnalogFlanger_VST3)
    get_target_property(_vst3_bundle QuillmothAnalogFlanger_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    _quillmoth_install(QuillmothAnalogFlanger_VST3 "${_vst3_bundle}" "${_user_vst3}" "lib/vst3" DIRECTORY plugins)
endif()
if(TARGET QuillmothAnalogFlanger_LV2)
    get_target_property(_lv2_bundle QuillmothAnalogFlanger_LV2 LIBRARY_OUTPUT_DIRECTORY)
    _quillmoth_install(QuillmothAnalogFlanger_LV2 "${_lv2_bundle}" "${_user_lv2}" "lib/lv2" DIRECTORY plugins)
endif()
if(TARGET QuillmothAnalogFlanger_AU)
    get_target_property(_au_bundle QuillmothAnalogFlanger_AU JUCE_PLUGIN_ARTEFACT_FILE)
    _quillmoth_install(QuillmothAnalogFlanger_AU "${_au_bundle}" "${_user_au}" "Library/Audio/Plug-Ins/Components"
        DIRECTORY plugins)
endif()
_quillmoth_install(quillmoth-render "$<TARGET_FILE:quillmoth-render>" "$ENV{HOME}/.local/bin" "bin" PROGRAM tools)

# The factory presets as .vstpreset files, where VST3 hosts look for this plug-in's
# presets: <presets folder>/<company>/<plug-in name>/.
if(TARGET quillmoth_factory_presets AND TARGET QuillmothAnalogFlanger_VST3)
    get_target_property(_company QuillmothAnalogFlanger JUCE_COMPANY_NAME)
    get_target_property(_product QuillmothAnalogFlanger JUCE_PRODUCT_NAME)
    if(APPLE)
        set(_user_presets "$ENV{HOME}/Library/Audio/Presets/${_company}/${_product}")
        set(_system_presets "Library/Audio/Presets/${_company}/${_product}")
    else()
        set(_user_presets "$ENV{HOME}/.vst3/presets/${_company}/${_product}")
        set(_system_presets "share/vst3/presets/${_company}/${_product}")
    endif()
    # The trailing slash installs the folder's files rather than the folder.
    _quillmoth_install(quillmoth_factory_presets "${QUILLMOTH_VST3_PRESET_DIR}/" "${_user_presets}" "${_system_presets}"
        DIRECTORY plugins)
endif()
