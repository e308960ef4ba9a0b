# The engine: the signal path below the processor (oscillator, voice, pre-delay), with
# the floating-point settings its sources need. The plug-in's build and the aarch64
# build (tests/aarch64, which cross-compiles the engine alone) both take them from here,
# so a new engine source or setting belongs in this file. Paths are relative to the
# checkout.
set(QUILLMOTH_ENGINE_SOURCES
    source/LFO.cpp
    source/QuillmothAnalogFlanger.cpp
    source/PreDelay.cpp
    source/KernelTargets.cpp
    source/TapKernels.cpp
    source/LinePass.cpp
    source/ColourKernel.cpp
    source/MixKernel.cpp
    source/PreDelayKernel.cpp)

# Google Highway, header-only: the vector kernels are compiled for each instruction set
# and picked at run time by our own code (source/KernelTargets.cpp), so no binary needs
# Highway's library. Its headers are the same for every architecture.
find_path(QUILLMOTH_HIGHWAY_INCLUDE_DIR hwy/highway.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)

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

# Applies the floating-point settings to every source of a target.
function(quillmoth_engine_flags target)
    target_compile_options(${target} PRIVATE ${QUILLMOTH_FLOAT_FLAGS})
endfunction()
