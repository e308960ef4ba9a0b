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

// Runs the vector kernels on one target while it lives, then on the one before again.
class ScopedKernelTarget
{
public:
    explicit ScopedKernelTarget (const std::string& name)
        : previous (activeKernelTarget())
        , forced (forceKernelTarget (name))
    {
    }
    ~ScopedKernelTarget() { forceKernelTarget (previous); }
    ScopedKernelTarget (const ScopedKernelTarget&) = delete;
    ScopedKernelTarget& operator= (const ScopedKernelTarget&) = delete;

private:
    const std::string previous;

public:
    const bool forced;
};
