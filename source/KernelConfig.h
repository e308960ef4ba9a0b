#pragma once

// Which Highway targets the vector kernels are compiled for. Every file that includes a
// Highway header includes this first, so that they all agree.
//
// x86-64: AVX-512 ("AVX3"), AVX2, SSE4, SSSE3 (four lanes for processors before SSE4.2)
// and the plain baseline ("SCALAR" with GCC before 12.3, "EMU128" otherwise).
// aarch64: NEON only; the SVE targets are left out, so NEON is what every aarch64
// processor runs.
// The PCLMUL and AES instructions that Highway's SSE4 and AVX2 targets would otherwise
// assume are not used, so a processor without them still gets those targets.
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#define HWY_DISABLE_PCLMUL_AES 1

// Highway's debug checks (on in sanitizer and unoptimised builds) report through a function
// of its shared library, which the plug-in does not link; the kernels are tested instead.
#define HWY_IS_DEBUG_BUILD 0
