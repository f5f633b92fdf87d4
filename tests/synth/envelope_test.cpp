/*
 * Checks the voice envelope against hand-worked stages and levels, frame by frame. Tests set
 * levels and stage times in the global `synth`, start or release voice slots directly, then step
 * the clock one frame at a time and compare what the slot holds. They cover a whole note,
 * zero-length stages, retriggering from each stage, settings changed while a voice sounds, and
 * clocks that wrap past INT32_MAX.
 */
#include <climits>
#include <vector>

#include "synth/envelope.h"
#include "tests/synth/engine_fixture.h"

namespace {

class EnvelopeTest : public EngineTest {
protected:
    void SetUp() override
    {
        // Must come first: the base replaces the whole `synth`, which would wipe the settings
        // below.
        EngineTest::SetUp();
        synth.attackLevel = 1000.0;
        synth.sustainLevel = 400.0;
        // Times are in frames, so attack climbs 1000/4 = 250 a frame, decay drops (1000-400)/4 =
        // 150 and release 400/4 = 100. These are exact in a double, which lets the tests compare
        // levels with plain equality.
        synth.attackTime = 4;
        synth.decayTime = 4;
        synth.releaseTime = 4;
    }

    // One frame as the renderer advances it: envelopes at this frame's clock, then the clock.
    void Frame()
    {
        // Updating before the clock moves makes a note's first frame read 0.0; the other order
        // would start it at 250.
        UpdateEnvelopes();
        synth.sampleClock = WrapAdd(synth.sampleClock, 1);
    }

    struct Point {
        EnvelopeStage stage;
        double level;
    };

    // Starts slot 0 now, releases it after `releaseAfter` frames, and records every frame.
    std::vector<Point> Course(int releaseAfter, int frames)
    {
        std::vector<Point> course;
        StartVoice(synth.voices[0], 60);
        for (int i = 0; i < frames; ++i) {
            // The release lands before this frame's update, so frame `releaseAfter` itself is
            // already in Release. A negative value never matches and leaves the note held.
            if (i == releaseAfter)
                ReleaseVoice(synth.voices[0]);
            Frame();
            course.push_back({synth.voices[0].stage, synth.voices[0].level});
        }
        return course;
    }
};

}  // namespace

TEST_F(EnvelopeTest, FullCourseOfOneNote)
{
    const std::vector<Point> expected = {
        {Attack, 0.0},   {Attack, 250.0},  {Attack, 500.0},  {Attack, 750.0},   // rises by AL/AT a frame
        {Decay, 1000.0}, {Decay, 850.0},   {Decay, 700.0},   {Decay, 550.0},    // straight line to SL
        {Sustain, 400.0}, {Sustain, 400.0},                                     // held
        {Release, 400.0}, {Release, 300.0}, {Release, 200.0}, {Release, 100.0}, // falls from SL
        {Idle, 0.0},     {Idle, 0.0},
    };
    // Set by hand because starting a slot directly leaves the count alone; the end of the release
    // takes one off, giving 0.
    synth.activeVoices = 1;
    const std::vector<Point> course = Course(10, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(course[i].stage, expected[i].stage) << "frame " << i;
        EXPECT_EQ(course[i].level, expected[i].level) << "frame " << i;
    }
    EXPECT_EQ(synth.activeVoices, 0);
}

TEST_F(EnvelopeTest, ZeroLengthStages)
{
    struct Case {
        int32_t attack, decay;
        std::vector<Point> expected;
    };
    // A zero attack shows no Attack frame, but a zero decay still shows one Decay frame at the
    // full 1000 before Sustain.
    const Case cases[] = {
        {0, 4, {{Decay, 1000.0}, {Decay, 850.0}, {Decay, 700.0}, {Decay, 550.0}, {Sustain, 400.0}}},
        {0, 0, {{Decay, 1000.0}, {Sustain, 400.0}, {Sustain, 400.0}}},
        {4, 0, {{Attack, 0.0}, {Attack, 250.0}, {Attack, 500.0}, {Attack, 750.0}, {Decay, 1000.0}, {Sustain, 400.0}}},
    };
    for (const Case& c : cases) {
        synth = SynthState{};
        // Brings back clock 0 and a fresh slot for each case; it also resets the times to 4, so
        // the case's own times must follow it.
        SetUp();
        synth.attackTime = c.attack;
        synth.decayTime = c.decay;
        const std::vector<Point> course = Course(-1, static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(course[i].stage, c.expected[i].stage) << "AT " << c.attack << " DT " << c.decay << " frame " << i;
            EXPECT_EQ(course[i].level, c.expected[i].level) << "AT " << c.attack << " DT " << c.decay << " frame " << i;
        }
    }
}

TEST_F(EnvelopeTest, ZeroReleaseGoesIdleInTheNextFrame)
{
    synth.releaseTime = 0;
    synth.activeVoices = 3;
    synth.voices[5] = {64, Sustain, 0, 400.0};
    ReleaseVoice(synth.voices[5]);
    Frame();
    EXPECT_EQ(synth.voices[5].stage, Idle);
    EXPECT_EQ(synth.voices[5].level, 0.0);
    EXPECT_EQ(synth.activeVoices, 2);
}

TEST_F(EnvelopeTest, RetriggerAndReleaseFromEveryStage)
{
    const EnvelopeStage stages[] = {Idle, Attack, Decay, Sustain, Release};
    for (EnvelopeStage from : stages) {
        for (bool restart : {true, false}) {
            synth.sampleClock = 100;
            synth.activeVoices = 0;
            // Stage end 102 is still ahead of clock 100, so the old stage would otherwise run on.
            // No expected level is 777, so a stale one shows up.
            synth.voices[2] = {50, from, 102, 777.0};
            if (restart)
                StartVoice(synth.voices[2], 62);
            else
                ReleaseVoice(synth.voices[2]);
            Frame();
            const Voice& v = synth.voices[2];
            if (restart) {
                EXPECT_EQ(v.stage, Attack) << from;
                EXPECT_EQ(v.note, 62) << from;
                EXPECT_EQ(v.level, 0.0) << from;  // a new attack starts from silence
                EXPECT_EQ(v.stageEnd, 104) << from;
            } else {
                EXPECT_EQ(v.stage, Release) << from;
                EXPECT_EQ(v.note, 50) << from;  // an idle voice sounds its last note once more
                EXPECT_EQ(v.level, 400.0) << from;  // the release line starts from the sustain level
                EXPECT_EQ(v.stageEnd, 104) << from;
                // The frame at clock 100 has already run; these run at 101 to 104, and the last
                // reaches the stage end.
                for (int i = 0; i < 4; ++i)
                    Frame();
                EXPECT_EQ(v.stage, Idle) << from;
                // One finished release from a count of 0, whatever the starting stage.
                EXPECT_EQ(synth.activeVoices, -1) << from;
            }
        }
    }
}

TEST_F(EnvelopeTest, SustainFollowsTheSliderAndShortenedStagesLeaveTheirRange)
{
    synth.voices[0] = {60, Sustain, 0, 400.0};
    synth.sustainLevel = 123.0;
    Frame();
    EXPECT_EQ(synth.voices[0].level, 123.0);

    // An attack written with a long time and then shortened overshoots below zero until it ends.
    synth.attackTime = 8;
    // The stage end is fixed here, 8 frames ahead, while the slope uses the attack time in force
    // at each update: 1000 - 8*250 = -1000.
    StartVoice(synth.voices[1], 60);
    synth.attackTime = 4;
    Frame();
    EXPECT_EQ(synth.voices[1].level, 1000.0 - (8.0 * 1000.0) / 4.0);
}

TEST_F(EnvelopeTest, SameCourseAcrossTheClockWrap)
{
    synth.attackTime = 3000;
    synth.decayTime = 2000;
    synth.releaseTime = 5000;
    // Attack fills frames 0 to 2999, decay runs to 4999, sustain to 6999 and release to 11999; the
    // rest are idle.
    const std::vector<Point> fromZero = Course(7000, 16000);

    // The first start wraps at frame 3, in the attack, and the second at frame 4001, in the decay.
    // The third stays negative throughout, and the last crosses zero after one frame.
    const int32_t starts[] = {INT32_MAX - 2, INT32_MAX - 4000, INT32_MIN + 10, -1};
    for (int32_t start : starts) {
        synth.voices[0] = Voice{};
        synth.sampleClock = start;
        const std::vector<Point> shifted = Course(7000, 16000);
        ASSERT_EQ(shifted.size(), fromZero.size());
        for (size_t i = 0; i < fromZero.size(); ++i) {
            // ASSERT stops at the first mismatch, where EXPECT could report thousands of frames.
            ASSERT_EQ(shifted[i].stage, fromZero[i].stage) << "start " << start << " frame " << i;
            ASSERT_EQ(shifted[i].level, fromZero[i].level) << "start " << start << " frame " << i;
        }
    }
}
