// Once open, the resampler allocates nothing: minutes of frames pushed and pulled in the blocks a
// host might use, at each rate, with every allocation of the program counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "resample/engine_frame.h"
#include "resample/resampler.h"
#include "tests/allocation_count.h"

namespace {

TEST(ResamplerAllocations, NoneInPushPullOrFlushAfterOpen)
{
    // Blocks up to 8192 host frames; a block's engine frames are pushed at once.
    constexpr std::size_t MostHostBlock = 8192;
    std::vector<int16_t> engine(2 * (MostHostBlock * 192000 / 8000 + 2));
    std::mt19937 random(34);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int16_t& s : engine)
        s = static_cast<int16_t>(sample(random));
    std::vector<float> left(MostHostBlock), right(MostHostBlock);
    for (uint32_t rate : {44100u, 48000u, 88200u, 96000u, 8000u, 22050u, 32000u, 176400u, 192000u}) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            Resampler resampler;
            char why[200] = "";
            const std::size_t most = static_cast<std::size_t>(EngineFrameAt(MostHostBlock, rate)) + 1;
            StartCountingAllocations();
            ASSERT_TRUE(resampler.Open(rate, most, why, sizeof why)) << why;
            // The counter sees what Open asks for.
            EXPECT_GT(StopCountingAllocations(), 0) << rate;

            // Three minutes of the host's time: blocks of one size, or of random sizes.
            std::uniform_int_distribution<std::size_t> block(1, MostHostBlock);
            const std::size_t fixed = pattern == 0 ? 64 : pattern == 1 ? 4096 : 0;
            uint64_t done = 0;
            long calls = 0;
            StartCountingAllocations();
            while (done < uint64_t{rate} * 180) {
                const std::size_t n = fixed != 0 ? fixed : block(random);
                const uint64_t from = EngineFrameAt(done, rate);
                const std::size_t count = static_cast<std::size_t>(EngineFrameAt(done + n, rate) - from);
                resampler.Push(engine.data() + 2 * (from % 64), count);
                if (resampler.Ready() < n)
                    break;
                resampler.Pull(left.data(), right.data(), n);
                done += n;
                ++calls;
            }
            const long counted = StopCountingAllocations();
            EXPECT_EQ(counted, 0) << rate << " Hz, blocks of " << fixed << ", after " << calls << " blocks";
            EXPECT_EQ(done >= uint64_t{rate} * 180, true) << rate << " Hz: a block came short at host frame " << done;
            EXPECT_EQ(resampler.ErrorText(), nullptr);
        }
    }
}

}  // namespace
