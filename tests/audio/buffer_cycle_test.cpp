// The buffer cycle on its own: silence and the clock before the first note, the score's step
// before the frames it starts, and what the recorder is given.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/synth_state.h"
#include "audio/buffer_cycle.h"
#include "record/wave_io.h"
#include "score/parser.h"
#include "score/sequencer.h"
#include "synth/random.h"

namespace {

class BufferCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        synth = SynthState{};
        markerSink = nullptr;
        RandomSeed(1);
    }
    static int16_t block[BufferSamples];
};

int16_t BufferCycle::block[BufferSamples];

bool Silent(const int16_t* samples)
{
    for (int i = 0; i < BufferSamples; ++i) {
        if (samples[i] != 0)
            return false;
    }
    return true;
}

TEST_F(BufferCycle, BeforeTheFirstNoteSilenceAndTheClockAtZero)
{
    std::memset(block, 0x55, sizeof block);
    synth.sampleClock = 123456;
    RefillBuffer(block);
    EXPECT_TRUE(Silent(block));
    EXPECT_EQ(synth.sampleClock, 0);
}

TEST_F(BufferCycle, AStepSoundsInTheBufferItStartsAndTheClockMovesOneBuffer)
{
    ASSERT_TRUE(ParseScoreString("o4l4c", nullptr));
    BeginPlayback();
    RefillBuffer(block);
    EXPECT_EQ(synth.voices[0].stage, Attack);
    EXPECT_EQ(synth.voices[0].stageEnd, synth.attackTime);  // started at frame 0 of this buffer
    EXPECT_FALSE(Silent(block));
    EXPECT_EQ(synth.sampleClock, BufferFrames);
    EXPECT_EQ(synth.sequencerStep, 1);
}

TEST_F(BufferCycle, TheRecorderGetsEveryPlayedBufferButTheLastStepsInOrder)
{
    const std::string path = "buffer_cycle_recording.wav";
    std::vector<int16_t> played;
    {
        WaveIo recorder(path.c_str());
        recorder.sampleRate = SampleRate;
        synth.recorder = &recorder;
        RefillBuffer(block);  // armed, nothing plays: not recorded
        ASSERT_TRUE(ParseScoreString("t120o4l8cde", nullptr));
        BeginPlayback();
        int buffers = 0;
        while (synth.sequencerRunning != 0) {
            RefillBuffer(block);
            if (synth.sequencerRunning != 0)
                played.insert(played.end(), block, block + BufferSamples);
            ++buffers;
        }
        EXPECT_EQ(buffers, scoreLength);
        RefillBuffer(block);  // playback over: not recorded
        synth.recorder = nullptr;
        ASSERT_TRUE(recorder.Finalise());
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    in.close();  // an open file cannot be removed on Windows
    std::filesystem::remove(path);
    ASSERT_EQ(file.size(), 44 + played.size() * sizeof(int16_t));
    EXPECT_EQ(std::memcmp(file.data() + 44, played.data(), played.size() * sizeof(int16_t)), 0);
}

}  // namespace
