#pragma once

#include "KernelTargets.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// CTest runs the unit tests once more on each narrower kernel target, named in the
// environment (QUILLMOTH_TEST_KERNEL_TARGET=SSE4); a target this processor cannot run
// skips the run (exit status 77).
struct KernelTargetUnderTest
{
    KernelTargetUnderTest() { reapply(); }

    void reapply() const
    {
        const char* name = std::getenv ("QUILLMOTH_TEST_KERNEL_TARGET");
        if (name == nullptr || *name == '\0')
            return;
        if (!forceKernelTarget (name))
        {
            std::fprintf (stderr, "kernel target %s is not runnable here\n", name);
            std::exit (77);
        }
    }
};

inline const KernelTargetUnderTest kernelTargetUnderTest;
