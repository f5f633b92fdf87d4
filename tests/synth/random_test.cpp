#include <random>

#include <gtest/gtest.h>

#include "synth/random.h"

TEST(Random, ReferenceValuesOfSeed5489)
{
    RandomSeed(5489u);
    EXPECT_EQ(RandomNext(), 3499211612u);
    EXPECT_EQ(RandomNext(), 581869302u);
    EXPECT_EQ(RandomNext(), 3890346734u);
    RandomSeed(5489u);
    EXPECT_EQ(RandomUnit(), 3499211612u / 4294967295.0);
}

TEST(Random, MatchesStandardLibraryOverSeveralTwists)
{
    for (uint32_t seed : {0u, 1u, 5489u, 1766361600u, 4294967295u}) {
        RandomSeed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 3 * 624 + 5; ++i)
            ASSERT_EQ(RandomNext(), reference()) << "seed " << seed << " draw " << i;
    }
}
