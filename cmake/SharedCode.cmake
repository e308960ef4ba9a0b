# Links a program (test, benchmark or tool) against the plug-in's shared code, so the
# plug-in's own files and JUCE compile once for everything.
function(quillmoth_link_shared_code target)
    target_link_libraries(${target} PRIVATE QuillmothAnalogFlanger quillmoth_warnings)
    # Without the LV2 headers JUCE bundles for its hosting code: the plug-in's own LV2
    # client and its tests use Debian's (lv2-dev).
    target_include_directories(${target} SYSTEM PRIVATE
        "$<FILTER:$<TARGET_PROPERTY:QuillmothAnalogFlanger,INCLUDE_DIRECTORIES>,EXCLUDE,/LV2_SDK>")
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:QuillmothAnalogFlanger,COMPILE_DEFINITIONS>)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/source)
endfunction()
