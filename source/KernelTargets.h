#pragma once

#include <string>
#include <vector>

// The instruction sets the vector kernels (Kernels.h) run on. Each kernel is compiled
// once per target with Highway; when the plug-in is loaded, the widest target this
// processor runs is chosen. Targets go by Highway's names: "AVX3" (AVX-512), "AVX2",
// "SSE4", "SSSE3", "SCALAR" or "EMU128" (the plain x86-64 baseline), "NEON" (aarch64).
// Every target gives the same output, bit for bit.

// The target the kernels run on now.
const char* activeKernelTarget() noexcept;

// The targets this build has that this processor can run, widest first.
std::vector<std::string> runnableKernelTargets();

// Makes every kernel run on the named target from now on, for tests and benchmarks;
// returns false and changes nothing when the target is not runnable here.
bool forceKernelTarget (const std::string& name);

// Back to the widest runnable target.
void useWidestKernelTarget() noexcept;
