# Cross-compiles for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu. The arm64
# libraries the build links (JUCE's ALSA, FreeType, fontconfig, X11, the codecs, zlib,
# GoogleTest, Google Benchmark) come from Debian's arm64 packages, which install into
# the multiarch folders beside the native ones (scripts/setup.sh --arch aarch64).
# Programs run under qemu's user-mode emulator as a Cortex-A72: NEON without SVE, the
# vector unit of most Arm machines in use (qemu's default processor has SVE2). Programs
# the build itself runs (the factory-preset generator, JUCE's VST3 and LV2 data
# helpers) run under the same emulator: CMake puts it before every command that names
# an executable target of the project. The programs load Debian's arm64 C library from
# the multiarch root (libc6:arm64, which every arm64 library package brings), the same
# one their other arm64 libraries were built against; the cross compiler's own copy in
# /usr/aarch64-linux-gnu is only for linking (a loader from one with the C library of
# the other hangs).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# No multiply-add fusion anywhere, as on x86-64, whose baseline has no fused
# instructions: JUCE's code, the renderer's and the host programs' round each operation
# on its own there, and must here too to give the same bits. (The engine's sources set
# it themselves as well; see cmake/Engine.cmake.)
set(CMAKE_C_FLAGS_INIT -ffp-contract=off)
set(CMAKE_CXX_FLAGS_INIT -ffp-contract=off)

# Only the arm64 multiarch folders: the native libraries must never be picked up.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

# Debian's pkgconf reads the arm64 packages' .pc files under this name.
find_program(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config REQUIRED)

find_program(QUILLMOTH_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILLMOTH_QEMU_AARCH64};-cpu;cortex-a72;-L;/")
