/*
 * Holds the shared generator to the output of std::mt19937, for plain draws, for reading ahead and
 * for skipping. Each test sets the generator's state first, since it carries over between calls.
 */
#include <random>
#include <vector>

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
        // Runs 1877 draws, past three full blocks of 624 words and into a fourth.
        for (int i = 0; i < 3 * 624 + 5; ++i)
            ASSERT_EQ(RandomNext(), reference()) << "seed " << seed << " draw " << i;
    }
}

// Reading ahead leaves the generator where it was; skipping is taking. Counts chosen to end
// within the twisted words, exactly at their end, and past one and several twists.
TEST(Random, PeekDoesNotMoveAndSkipTakes)
{
    struct Step {
        int skip;
        int peek;
    };
    // Skips add up across steps. After 0, 3 and 600 the position is 603, so peeking 21 values ends
    // exactly at word 624, and the next step reads 700 from the same place.
    const Step steps[] = {{0, 1},    {3, 10}, {600, 21},  {0, 700},   {1, 2000},
                          {1500, 1}, {0, 0},  {624, 624}, {5, 9000}, {7000, 3}};
    for (uint32_t seed : {5489u, 7u}) {
        RandomSeed(seed);
        std::mt19937 reference(seed);
        std::vector<double> ahead;
        for (const Step& step : steps) {
            RandomSkip(step.skip);
            reference.discard(static_cast<unsigned long long>(step.skip));
            ahead.assign(static_cast<size_t>(step.peek), 0.0);
            RandomPeekUnits(ahead.data(), step.peek);
            // Drawing from a copy keeps the reference at the skipped-to position, as peeking must
            // keep the generator.
            std::mt19937 copy = reference;
            for (int i = 0; i < step.peek; ++i)
                ASSERT_EQ(ahead[static_cast<size_t>(i)], copy() * (1.0 / 4294967295.0))
                    << "seed " << seed << " value " << i;
        }
        EXPECT_EQ(RandomNext(), reference());
    }
}

TEST(Random, NeverSeededGeneratorStartsFrom5489WhenPeekedOrSkipped)
{
    RandomState unseeded = RandomGetState();
    // A full state has 624 words, so index 625 can serve as the mark for never seeded.
    unseeded.index = 625;  // as before the first draw
    std::mt19937 reference(5489u);
    RandomSetState(unseeded);
    double first = 0.0;
    RandomPeekUnits(&first, 1);
    EXPECT_EQ(first, reference() * (1.0 / 4294967295.0));
    RandomSkip(0);
    EXPECT_EQ(RandomGetState().index, 625) << "neither reading ahead nor skipping nothing seeds";
    RandomSkip(1);
    // The reference gave its first value to the peek check, so both sides are now at the second
    // draw of seed 5489.
    EXPECT_EQ(RandomNext(), reference());
}
