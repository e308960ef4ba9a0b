// The engine on Arm gives the x86 build's output bit for bit: the x86 release build
// writes its render of the engine fixture, and this build renders the same and compares.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#ifndef QUILLMOTH_X86_FIXTURE
#error "QUILLMOTH_X86_FIXTURE must name the fixture the x86 build wrote"
#endif

namespace
{
std::vector<float> readFloats (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::copy (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (samples.size() * sizeof (float)),
               reinterpret_cast<char*> (samples.data()));
    return samples;
}
} // namespace

TEST (MatchesX86, EngineFixtureBitForBit)
{
    const auto x86 = readFloats (QUILLMOTH_X86_FIXTURE);
    const auto own = engine_fixture::render();
    ASSERT_EQ (own.size(), x86.size()) << "fixture " << QUILLMOTH_X86_FIXTURE;

    // Mostly audio, so that the comparison has something to compare, and some NaN, so
    // that the NaN paths are compared too.
    const auto nans = std::count_if (own.begin(), own.end(), [] (float s) { return std::isnan (s); });
    const auto sounding =
        std::count_if (own.begin(), own.end(), [] (float s) { return std::isfinite (s) && s != 0.0f; });
    EXPECT_GT (nans, 0);
    EXPECT_GT (sounding, static_cast<std::ptrdiff_t> (own.size() / 2));

    const auto at = engine_fixture::firstDifference (own, x86);
    ASSERT_EQ (at, own.size()) << "frame " << at / 2 << ", channel " << at % 2 << ": aarch64 " << own[at] << ", x86 "
                               << x86[at];
}

// The comparison itself: one differing bit is found, any NaN equals any NaN, and a NaN
// never equals a number.
TEST (MatchesX86, ComparisonFindsTheFirstDifferingBit)
{
    const auto withPayload = [] (std::uint32_t bits)
    {
        float f = 0.0f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float a, b;
        bool same;
    };
    const Case cases[] = {
        {0.5f, 0.5f, true},   {nan, withPayload (0xffc00001u), true},
        {0.0f, -0.0f, false}, {1.0f, std::nextafter (1.0f, 2.0f), false},
        {nan, 0.0f, false},   {std::numeric_limits<float>::infinity(), nan, false},
    };
    for (const auto& c : cases)
    {
        const std::vector<float> a{0.25f, c.a, 0.75f}, b{0.25f, c.b, 0.75f};
        EXPECT_EQ (engine_fixture::firstDifference (a, b), c.same ? a.size() : 1u) << c.a << " against " << c.b;
    }
}
