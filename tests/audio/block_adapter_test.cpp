// The block adapter: blocks of any size, and mixed sizes, give the frames of whole buffers one
// after the other, byte for byte, and refill only when a buffer is used up and more is wanted.
// Over the refill's parts it writes each buffer as its frames are taken, in whole blocks of the
// renderer, and gives the same bytes.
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

// The float frames that differ from the stream's first frames over 32768 (every 16-bit sample over
// 2^15 is exact in a float and in a double alike).
int FloatFramesWrong(const std::vector<float>& left, const std::vector<float>& right, int32_t total)
{
    const std::vector<int16_t> expected = Stream(total);
    int wrong = 0;
    for (int32_t f = 0; f < total; ++f) {
        wrong += left[f] != static_cast<float>(expected[2 * f] / 32768.0);
        wrong += right[f] != static_cast<float>(expected[2 * f + 1] / 32768.0);
    }
    return wrong;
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
        EXPECT_EQ(FloatFramesWrong(left, right, c.total), 0);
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

// The refill's parts over the numbered stream: each call checked and logged.
struct PieceLog {
    int32_t begun = 0;
    int32_t ended = 0;
    int32_t written = 0;  // frames of the current buffer
    int32_t mostWritten = 0;  // the most frames written by one take
    int32_t takeWritten = 0;
    bool inOrder = true;  // every piece starts where the last ended, on a block's start
};
PieceLog pieceLog;

void NumberedBegin()
{
    pieceLog.inOrder = pieceLog.inOrder && pieceLog.begun == pieceLog.ended;
    pieceLog.begun += 1;
    pieceLog.written = 0;
}

void NumberedFrames(int16_t* buffer, int32_t first, int32_t count)
{
    pieceLog.inOrder = pieceLog.inOrder && pieceLog.begun == pieceLog.ended + 1 && first == pieceLog.written &&
                       first % 32 == 0 && count > 0 && first + count <= 4000;
    const int64_t start = static_cast<int64_t>(pieceLog.begun - 1) * 2 * 4000;
    for (int32_t i = 2 * first; i < 2 * (first + count); ++i)
        buffer[i] = StreamSample(start + i);
    pieceLog.written = first + count;
    pieceLog.takeWritten += count;
}

void NumberedEnd(const int16_t*)
{
    pieceLog.inOrder = pieceLog.inOrder && pieceLog.written == 4000 && pieceLog.begun == pieceLog.ended + 1;
    pieceLog.ended += 1;
}

const RefillParts numberedParts = {NumberedBegin, NumberedFrames, NumberedEnd};

TEST_F(BlockAdapterTest, PiecesGiveTheWholeBuffersWritingOnlyTheBlocksTaken)
{
    for (const BlockCase& c : blockCases) {
        SCOPED_TRACE(c.name);
        pieceLog = PieceLog{};
        BlockAdapter adapter = StartPieceAdapter(buffer, &numberedParts);
        EXPECT_TRUE(BetweenBuffers(adapter));
        std::vector<float> left(static_cast<size_t>(c.total), 9.0f);
        std::vector<float> right(static_cast<size_t>(c.total), 9.0f);
        int32_t done = 0;
        for (int32_t size : Blocks(c)) {
            pieceLog.takeWritten = 0;
            TakeFloatFrames(adapter, left.data() + done, right.data() + done, size);
            done += size;
            pieceLog.mostWritten = std::max(pieceLog.mostWritten, pieceLog.takeWritten);
            EXPECT_EQ(pieceLog.begun, BuffersFor(done)) << "after " << done << " frames";
            // Written up to the block of the last frame taken, and ended once the buffer's last is.
            const int32_t inBuffer = done - (pieceLog.begun - 1) * 4000;
            EXPECT_EQ(pieceLog.written, std::min(4000, (inBuffer + 31) / 32 * 32)) << "after " << done << " frames";
            EXPECT_EQ(BetweenBuffers(adapter), pieceLog.written == 4000);
            EXPECT_EQ(pieceLog.ended, pieceLog.begun - (pieceLog.written == 4000 ? 0 : 1));
        }
        EXPECT_TRUE(pieceLog.inOrder);
        // No take writes more than its frames and the rest of the last one's block.
        EXPECT_LE(pieceLog.mostWritten, *std::max_element(c.sizes.begin(), c.sizes.end()) + 31);
        EXPECT_EQ(FloatFramesWrong(left, right, c.total), 0);
    }
}

TEST_F(BlockAdapterTest, APieceOf128WritesOneSliceOfTheBuffer)
{
    pieceLog = PieceLog{};
    BlockAdapter adapter = StartPieceAdapter(buffer, &numberedParts);
    float left[128], right[128];
    for (int take = 0; take < 3 * 125; ++take) {
        pieceLog.takeWritten = 0;
        TakeFloatFrames(adapter, left, right, 128);
        EXPECT_LE(pieceLog.takeWritten, 128) << "take " << take;
    }
    EXPECT_EQ(pieceLog.ended, 12);  // 3 * 125 * 128 frames are 12 buffers
    EXPECT_TRUE(BetweenBuffers(adapter));
    EXPECT_TRUE(pieceLog.inOrder);
}

// The buffer cycle in its parts through the adapter, at takes of every size: the bytes of whole
// refills and the state after them, with random voices moved by FM (whose phases
// a piece that started inside a block would move in their last bits).
void StartNoisyScore()
{
    StartScore();
    synth.waveform[Play] = Noise;
    synth.waveform[FrequencyModulation] = SampleAndHold;
    for (int n = 40; n <= 80; n += 3)
        synth.noteFlags[FrequencyModulation][n] = 1;
    synth.fmDepth = 2.0;
}

void CycleBegin()
{
    BeginRefill();
}

void CycleFrames(int16_t* block, int32_t first, int32_t count)
{
    RefillFrames(block, first, count);
}

const RefillParts cycleParts = {CycleBegin, CycleFrames, EndRefill};

TEST_F(BlockAdapterTest, TheBufferCycleInPiecesOfAnySize)
{
    const int buffers = 24;
    StartNoisyScore();
    std::vector<int16_t> whole(static_cast<size_t>(buffers) * BufferSamples);
    for (int b = 0; b < buffers; ++b)
        RefillBuffer(whole.data() + static_cast<size_t>(b) * BufferSamples);
    const SynthState after = synth;
    bool sounds = false;
    for (int16_t s : whole)
        sounds = sounds || s != 0;
    ASSERT_TRUE(sounds);

    for (const BlockCase& c : blockCases) {
        SCOPED_TRACE(c.name);
        StartNoisyScore();
        BlockAdapter adapter = StartPieceAdapter(buffer, &cycleParts);
        std::vector<int16_t> pieces(whole.size(), 0x5555);
        const int32_t total = buffers * BufferFrames;
        for (int32_t done = 0, i = 0; done < total; ++i) {
            const int32_t size = std::min(c.sizes[i % c.sizes.size()], total - done);
            TakeFrames(adapter, pieces.data() + 2 * done, size);
            done += size;
        }
        EXPECT_EQ(std::memcmp(pieces.data(), whole.data(), whole.size() * sizeof(int16_t)), 0);
        EXPECT_EQ(std::memcmp(synth.voicePhase, after.voicePhase, sizeof after.voicePhase), 0);
        EXPECT_EQ(std::memcmp(synth.modulatorPhase, after.modulatorPhase, sizeof after.modulatorPhase), 0);
        EXPECT_EQ(synth.sampleClock, after.sampleClock);
        EXPECT_EQ(synth.sequencerStep, after.sequencerStep);
    }
}

}  // namespace
