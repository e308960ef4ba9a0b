// Writes the engine fixture (EngineFixture.h) as raw 32-bit floats in the machine's
// byte order, for the aarch64 build to compare its own render with.
#include "EngineFixture.h"

#include <cstdio>
#include <fstream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    const auto samples = engine_fixture::render();
    std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (samples.data()),
               static_cast<std::streamsize> (samples.size() * sizeof (float)));
    out.close();
    if (!out)
    {
        std::fprintf (stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
