// The playback host: what an armed recording takes of the refills, by the buffers it was armed
// for; the status after a refill; arming, finishing and the reasons kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/synth_state.h"
#include "audio/buffer_cycle.h"
#include "audio/playback_host.h"
#include "record/wave_io.h"
#include "score/parser.h"
#include "score/sequencer.h"
#include "synth/random.h"

namespace {

const char recordingPath[] = "playback_host_recording.wav";

class PlaybackHost : public ::testing::Test {
protected:
    // Every test starts from a fresh synthesizer, a fixed random seed and nothing armed, since the
    // state is global and would carry over from the test before.
    void SetUp() override
    {
        synth = SynthState{};
        RandomSeed(1);
        StartPlaybackHost(nullptr);
    }
    void TearDown() override
    {
        // The host is stopped first, which finishes a recording still armed: Windows cannot remove
        // an open file.
        StopPlaybackHost();
        std::remove(recordingPath);
    }
    static int16_t block[BufferSamples];
};

int16_t PlaybackHost::block[BufferSamples];

// The samples of the finished file, without the 44 bytes of header before them. A file of 16044
// bytes gives 8000 samples; one that is missing or holds no more than a header gives none, and the
// size test keeps the subtraction from wrapping round.
std::vector<int16_t> RecordedSamples()
{
    std::ifstream in(recordingPath, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(file.size() > 44 ? (file.size() - 44) / 2 : 0);
    if (!samples.empty())
        std::memcpy(samples.data(), file.data() + 44, samples.size() * 2);
    return samples;
}

TEST_F(PlaybackHost, StartUpSetsTheRunTimeStateOfAFreshSynthesizer)
{
    // Values unlike those of a fresh start, so that the zeros expected below can only come from
    // the host.
    synth.nextVoice = 5;
    synth.activeVoices = 3;
    StartPlaybackHost(nullptr);
    EXPECT_EQ(synth.recorder, nullptr);
    EXPECT_EQ(synth.nextVoice, 0);
    EXPECT_EQ(synth.activeVoices, 0);
    EXPECT_EQ(markerSink, nullptr);
}

TEST_F(PlaybackHost, TheRecordingTakesTheBuffersItWasArmedFor)
{
    struct Case {
        RecordedBuffers buffers;
        bool before, last, after;  // a buffer before "Play", the last step's, one after the end
    };
    // With n steps in the score, the first case expects n - 1 buffers in the file, as the last
    // step's is left out, and the second n + 2: one before, the n steps and one after.
    for (const Case& c : {Case{RecordedBuffers::WhileScorePlays, false, false, false},
                          Case{RecordedBuffers::Every, true, true, true}}) {
        SCOPED_TRACE(c.buffers == RecordedBuffers::Every ? "every buffer" : "while a score plays");
        synth = SynthState{};
        RandomSeed(1);
        StartPlaybackHost(nullptr);
        ASSERT_TRUE(ArmRecording(recordingPath, c.buffers));
        std::vector<int16_t> expected;
        // Keeps a copy of the block only where it is known before the refill that the buffer is
        // recorded.
        auto refill = [&](bool recorded) {
            const RefillStatus status = RefillPlayback(block);
            if (recorded)
                expected.insert(expected.end(), block, block + BufferSamples);
            return status;
        };
        refill(c.before);
        ASSERT_TRUE(ParseScoreString("t120o4l8cde", nullptr));
        BeginPlayback();
        int steps = 0;
        // The status starts as playing so that the loop makes its first refill.
        for (RefillStatus status = {false, true}; status.scorePlaying;) {
            // While only a playing score is recorded, whether this buffer counts shows in the
            // status after it: the refill that ends the score is left out. The copy then waits for
            // the test below, whose !c.last keeps the other case from adding a buffer twice.
            status = refill(c.last);  // recorded as the last step's until known otherwise
            ++steps;
            EXPECT_FALSE(status.recordingFailed);
            if (status.scorePlaying && !c.last)
                expected.insert(expected.end(), block, block + BufferSamples);
        }
        EXPECT_EQ(steps, scoreLength);
        refill(c.after);
        // Stopping finishes the file, so it has to come before the samples are read back.
        EXPECT_EQ(StopPlaybackHost(), Finished::Whole);
        EXPECT_EQ(lastRecording.dataBytes, expected.size() * 2);
        EXPECT_EQ(RecordedSamples(), expected);
        // Finished, the refills take the record box's buffers again.
        EXPECT_EQ(recordedBuffers, RecordedBuffers::WhileScorePlays);
    }
}

TEST_F(PlaybackHost, AFailedWriteIsReportedAfterTheRefillAndTheRecordingFinishedCut)
{
    ASSERT_TRUE(ArmRecording(recordingPath, RecordedBuffers::Every));
    // The first refill fills the limit exactly and the second finds no room, so the file keeps one
    // whole buffer and nothing of the next.
    synth.recorder->dataLimit = BufferBytes;  // room for one buffer
    EXPECT_FALSE(RefillPlayback(block).recordingFailed);
    EXPECT_TRUE(RefillPlayback(block).recordingFailed);
    // The failure does not disarm the recording by itself: it stays until FinishRecording, which
    // reports it as cut and keeps the reason.
    EXPECT_TRUE(RecordingFailed());
    EXPECT_EQ(FinishRecording(), Finished::Cut);
    EXPECT_EQ(synth.recorder, nullptr);
    EXPECT_NE(std::strstr(lastRecording.failure, "size limit"), nullptr) << lastRecording.failure;
    EXPECT_EQ(lastRecording.dataBytes, static_cast<uint32_t>(BufferBytes));
    EXPECT_EQ(RecordedSamples().size(), static_cast<std::size_t>(BufferSamples));
}

TEST_F(PlaybackHost, ArmingWhileArmedKeepsTheRecordingAndFinishingNothingSaysSo)
{
    EXPECT_EQ(FinishRecording(), Finished::Nothing);
    ASSERT_TRUE(ArmRecording(recordingPath, RecordedBuffers::WhileScorePlays));
    WaveIo* armed = synth.recorder;
    EXPECT_EQ(synth.recorder->sampleRate, static_cast<uint32_t>(SampleRate));
    // True here means that a recording is armed, not that this one is: the first keeps its
    // recorder, its path and its choice of buffers.
    EXPECT_TRUE(ArmRecording("another.wav", RecordedBuffers::Every));
    EXPECT_EQ(synth.recorder, armed);
    EXPECT_EQ(recordedBuffers, RecordedBuffers::WhileScorePlays);
    EXPECT_STREQ(lastRecording.path, recordingPath);
    EXPECT_EQ(FinishRecording(), Finished::Whole);
    // The finish before has disarmed the host, so a second one finds nothing.
    EXPECT_EQ(FinishRecording(), Finished::Nothing);
}

TEST_F(PlaybackHost, ARecordingThatCannotBeCreatedSaysWhyAndArmsNothing)
{
    // The test relies on this folder being absent, which makes creating the file fail.
    const std::string path = "no-such-folder/recording.wav";
    EXPECT_FALSE(ArmRecording(path.c_str(), RecordedBuffers::Every));
    EXPECT_EQ(synth.recorder, nullptr);
    // The Every asked for must not outlast the failed attempt, while the path and the reason stay
    // readable for a message.
    EXPECT_EQ(recordedBuffers, RecordedBuffers::WhileScorePlays);
    EXPECT_STREQ(lastRecording.path, path.c_str());
    EXPECT_NE(lastRecording.failure[0], '\0');
}

}  // namespace
