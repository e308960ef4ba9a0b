# Cross-compiles for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu. The arm64
# libraries the build links (zlib, GoogleTest) come from Debian's arm64 packages, which
# install into the multiarch folders beside the native ones (scripts/setup.sh).
# Programs run under qemu's user-mode emulator as a Cortex-A72: NEON without SVE, the
# vector unit of most Arm machines in use (qemu's default processor has SVE2).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Only the arm64 multiarch folders: the native libraries must never be picked up.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

find_program(QUILLMOTH_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILLMOTH_QEMU_AARCH64};-cpu;cortex-a72;-L;/usr/aarch64-linux-gnu")
