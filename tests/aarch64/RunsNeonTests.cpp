// The aarch64 build runs the engine's NEON kernels, not a plain fallback. The tests run
// under qemu as a Cortex-A72, which has NEON and no SVE.
#include "KernelTargets.h"

#include <gtest/gtest.h>

#include <string>

TEST (RunsNeon, KernelTargetIsNeon) { EXPECT_EQ (std::string (activeKernelTarget()), "NEON"); }
