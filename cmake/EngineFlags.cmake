# Floating-point settings for the engine's sources, on every build and every processor.
# Nothing here inspects floating-point exception flags, so the compiler may evaluate
# both sides of a selection, which lets the colour stage vectorise; values are unchanged.
# No multiply-add fusion either: every build and every instruction set the hot loops
# are compiled for (x86 and Arm alike) rounds each operation on its own, so they all
# give the same audio.
if(MSVC)
    set(QUILLMOTH_FLOAT_FLAGS "")
else()
    set(QUILLMOTH_FLOAT_FLAGS -fno-trapping-math -ffp-contract=off)
endif()

# Applies them to every source of a target.
function(quillmoth_engine_flags target)
    target_compile_options(${target} PRIVATE ${QUILLMOTH_FLOAT_FLAGS})
endfunction()
