#pragma once

#include <cstddef>
#include <vector>

// A few seconds of a fixed stereo signal through the engine, driven block by block the
// way the processor drives it while every setting moves. The same source is compiled
// for every platform, and the signal and the moves are made with exact arithmetic only
// (no library maths), so two platforms' renders may differ only where their engines do.
// The signal carries NaNs, infinities, huge values and subnormals, and the engine runs
// with denormals flushed, as in the processor.
namespace engine_fixture
{
// Both channels, left and right interleaved.
std::vector<float> render();

// The index of the first sample where two renders of the same length differ in their
// bits (any NaN equals any other NaN: payloads may differ); a.size() when none does.
std::size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b);
} // namespace engine_fixture
