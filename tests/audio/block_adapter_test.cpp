// The block adapter: blocks of any size, and mixed sizes, give the frames of whole buffers one
// after the other, byte for byte, and refill only when a buffer is used up and more is wanted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/synth_state.h"
#include "audio/block_adapter.h"
#include "audio/buffer_cycle.h"
#include "score/parser.h"
#include "score/sequencer.h"
#include "synth/random.h"

namespace {

// A refill whose every sample says where it lies in the stream, over the whole range of 16 bits.
int32_t refills = 0;

int16_t StreamSample(int64_t sample)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(sample) * 40503u + 7u));
}

void NumberedRefill(int16_t* buffer)
{
    const int64_t first = static_cast<int64_t>(refills) * 2 * 4000;
    for (int i = 0; i < 2 * 4000; ++i)
        buffer[i] = StreamSample(first + i);
    refills += 1;
}

// The oracle: the first frames of the stream, made sample by sample.
std::vector<int16_t> Stream(int64_t frames)
{
    std::vector<int16_t> samples(static_cast<size_t>(2 * frames));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = StreamSample(static_cast<int64_t>(i));
    return samples;
}

struct BlockCase {
    const char* name;
    std::vector<int32_t> sizes;  // taken in turn until the total is reached
    int32_t total;               // frames
};

const BlockCase blockCases[] = {
    {"one frame", {1}, 8001},
    {"127 frames", {127}, 12001},
    {"128 frames", {128}, 12001},
    {"3999 frames", {3999}, 12001},
    {"4000 frames", {4000}, 12000},
    {"4001 frames", {4001}, 12003},
    {"8192 frames", {8192}, 24576},
    {"mixed sizes", {1, 3999, 4000, 0, 127, 4001, 8192, 128, 3872, 5, 2, 7993}, 40000},
};

std::vector<int32_t> Blocks(const BlockCase& c)
{
    std::vector<int32_t> blocks;
    for (int32_t done = 0, i = 0; done < c.total; ++i) {
        const int32_t size = std::min(c.sizes[i % c.sizes.size()], c.total - done);
        blocks.push_back(size);
        done += size;
    }
    return blocks;
}

// Whole buffers the total needs: the adapter refills no sooner than a frame is wanted.
int32_t BuffersFor(int32_t frames)
{
    return (frames + 3999) / 4000;
}

class BlockAdapterTest : public ::testing::Test {
protected:
    void SetUp() override { refills = 0; }
    int16_t buffer[2 * 4000] = {};
};

TEST_F(BlockAdapterTest, IntegerBlocksGiveTheWholeBuffersByteForByte)
{
    for (const BlockCase& c : blockCases) {
        SCOPED_TRACE(c.name);
        refills = 0;
        BlockAdapter adapter = StartBlockAdapter(buffer, NumberedRefill);
        std::vector<int16_t> out(static_cast<size_t>(2 * c.total), 0x5555);
        int32_t done = 0;
        for (int32_t size : Blocks(c)) {
            TakeFrames(adapter, out.data() + 2 * done, size);
            done += size;
            EXPECT_EQ(refills, BuffersFor(done)) << "after " << done << " frames";
        }
        const std::vector<int16_t> expected = Stream(c.total);
        EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(int16_t)), 0);
    }
}

TEST_F(BlockAdapterTest, FloatBlocksGiveEachSampleOver32768)
{
    for (const BlockCase& c : blockCases) {
        SCOPED_TRACE(c.name);
        refills = 0;
        BlockAdapter adapter = StartBlockAdapter(buffer, NumberedRefill);
        std::vector<float> left(static_cast<size_t>(c.total), 9.0f);
        std::vector<float> right(static_cast<size_t>(c.total), 9.0f);
        int32_t done = 0;
        for (int32_t size : Blocks(c)) {
            TakeFloatFrames(adapter, left.data() + done, right.data() + done, size);
            done += size;
        }
        EXPECT_EQ(refills, BuffersFor(c.total));
        const std::vector<int16_t> expected = Stream(c.total);
        int wrong = 0;
        for (int32_t f = 0; f < c.total; ++f) {
            // Every 16-bit sample over 2^15 is exact in a float and in a double alike.
            wrong += left[f] != static_cast<float>(expected[2 * f] / 32768.0);
            wrong += right[f] != static_cast<float>(expected[2 * f + 1] / 32768.0);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(BlockAdapterTest, NothingWantedTakesNothingAndDoesNotRefill)
{
    BlockAdapter adapter = StartBlockAdapter(buffer, NumberedRefill);
    EXPECT_EQ(NextFrames(adapter, 0).count, 0);
    EXPECT_EQ(NextFrames(adapter, -5).count, 0);
    EXPECT_EQ(refills, 0);
    int16_t out[2 * 4000];
    TakeFrames(adapter, out, 4000);
    EXPECT_EQ(refills, 1);
    TakeFrames(adapter, out, 0);
    EXPECT_EQ(refills, 1);  // the next buffer waits for the next frame wanted
}

TEST_F(BlockAdapterTest, ASpanNeverCrossesABuffer)
{
    BlockAdapter adapter = StartBlockAdapter(buffer, NumberedRefill);
    EXPECT_EQ(NextFrames(adapter, 3000).count, 3000);
    const FrameSpan rest = NextFrames(adapter, 3000);
    EXPECT_EQ(rest.count, 1000);
    EXPECT_EQ(rest.frames, buffer + 2 * 3000);
    EXPECT_EQ(refills, 1);
    const FrameSpan next = NextFrames(adapter, 3000);
    EXPECT_EQ(next.count, 3000);
    EXPECT_EQ(next.frames, buffer);
    EXPECT_EQ(refills, 2);
}

// The engine's own buffers through the adapter, in the page's pieces of 128: the same bytes as
// the buffer cycle gives a buffer at a time.
void StartScore()
{
    synth = SynthState{};
    markerSink = nullptr;
    RandomSeed(1);
    ASSERT_TRUE(ParseScoreString("o4l8cegfedc", nullptr));
    BeginPlayback();
}

TEST_F(BlockAdapterTest, TheBufferCycleInPiecesOf128)
{
    const int buffers = 32;  // a whole number of pieces of 128
    StartScore();
    std::vector<int16_t> whole(static_cast<size_t>(buffers) * BufferSamples);
    for (int b = 0; b < buffers; ++b)
        RefillBuffer(whole.data() + static_cast<size_t>(b) * BufferSamples);

    StartScore();
    BlockAdapter adapter = StartBlockAdapter(buffer, RefillBuffer);
    std::vector<int16_t> pieces(whole.size());
    for (size_t done = 0; done < pieces.size(); done += 2 * 128)
        TakeFrames(adapter, pieces.data() + done, 128);
    bool sounds = false;
    for (int16_t s : whole)
        sounds = sounds || s != 0;
    EXPECT_TRUE(sounds);
    EXPECT_EQ(std::memcmp(pieces.data(), whole.data(), whole.size() * sizeof(int16_t)), 0);
}

}  // namespace
