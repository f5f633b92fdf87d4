// The sequencer driven step by step over parsed scores, as the sound stream drives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/synth_state.h"
#include "score/parser.h"
#include "score/sequencer.h"

namespace {

// Marker texts in the order the sequencer showed them. The sink is a free function without state
// of its own, so the list lives at file level and SetUp must empty it before each test.
std::vector<std::string> shownMarkers;

void RecordMarker(const char* text)
{
    // Keeps a copy, so the entry stays good whatever becomes of the caller's text.
    shownMarkers.push_back(text);
}

// Stands in for the sound stream: a test parses a score, starts playback and calls the steps by
// hand, setting the clock and voice stages itself where they matter. The sequencer works on the
// global synth and on the timeline left by the last parse, so both carry over between calls.
class Sequencer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Voices, clock and sequencer position are global and would otherwise come over from the
        // previous test.
        synth = SynthState{};
        shownMarkers.clear();
        markerSink = RecordMarker;
    }
    // Detaches the recorder, so that nothing run later adds to the list.
    void TearDown() override { markerSink = nullptr; }

    void Play(const char* score)
    {
        // A failed ASSERT leaves only Play, not the test that called it; playback is then not
        // started and the checks after it fail in turn.
        ASSERT_TRUE(ParseScoreString(score, nullptr)) << score;
        BeginPlayback();
    }

    // One refill: the step, then the frames rendered after it move the clock on.
    void Step()
    {
        ASSERT_EQ(synth.sequencerRunning, 1);
        SequencerStep();
        // The clock moves after the step, so deadlines set within a step count from the clock
        // before the refill. WrapAdd lets it run past the 32-bit limit.
        synth.sampleClock = WrapAdd(synth.sampleClock, BufferFrames);
    }

    // Steps until playback ends by itself; the number of steps performed.
    int StepToEnd()
    {
        int steps = 0;
        // The bound lets a playback that never ends return ScoreSteps + 1, a wrong count that
        // fails the test instead of hanging it.
        while (synth.sequencerRunning != 0 && steps <= ScoreSteps) {
            Step();
            ++steps;
        }
        return steps;
    }
};

TEST_F(Sequencer, PlayStartsFromStepZeroWithSoundOn)
{
    // A leftover position, to show that starting playback goes back to 0.
    synth.sequencerStep = 17;
    Play("c");
    EXPECT_EQ(synth.sequencerRunning, 1);
    EXPECT_EQ(synth.sequencerStep, 0);
    EXPECT_EQ(synth.soundActive, 1);
}

TEST_F(Sequencer, QuarterNoteStartsAtItsFirstStepAndIsReleasedAtItsLast)
{
    Play("c");
    // The steps here are called directly instead of through Step, so the clock stays where the
    // test puts it and the deadlines can be computed exactly.
    synth.sampleClock = 1000;
    SequencerStep();
    EXPECT_EQ(synth.voices[0].note, 60);
    EXPECT_EQ(synth.voices[0].stage, Attack);
    EXPECT_EQ(synth.voices[0].stageEnd, 1000 + synth.attackTime);
    for (int s = 1; s <= 22; ++s) {
        // SequencerStep does not move the envelope along. Setting the stage by hand each time also
        // makes any unwanted start or release between steps 0 and 23 visible.
        synth.voices[0].stage = Sustain;  // as the envelope would have it by now
        SequencerStep();
        EXPECT_EQ(synth.voices[0].stage, Sustain) << "step " << s;
    }
    synth.sampleClock = 5000;
    SequencerStep();  // s = 23
    EXPECT_EQ(synth.voices[0].stage, Release);
    EXPECT_EQ(synth.voices[0].stageEnd, 5000 + synth.releaseTime);
    EXPECT_EQ(synth.voices[0].note, 60);
    // 24 steps performed: the score is over.
    EXPECT_EQ(synth.sequencerRunning, 0);
    EXPECT_EQ(synth.sequencerStep, 0);
}

TEST_F(Sequencer, EventsOfEachStep)
{
    struct Case {
        const char* score;
        int steps;  // performed before playback ends by itself
        std::vector<std::vector<int>> startsAt;    // per step: tracks started
        std::vector<std::vector<int>> releasesAt;  // per step: tracks released
    };
    std::vector<Case> cases = {
        {"cc", 48, {}, {}},
        {"[ceg]", 24, {}, {}},
        {"[c2{de}g2]", 48, {}, {}},
    };
    // Every step gets an entry, empty by default, so steps on which nothing may happen are checked
    // as well.
    cases[0].startsAt.assign(48, {});
    cases[0].releasesAt.assign(48, {});
    cases[0].startsAt[0] = {0};
    cases[0].releasesAt[23] = {0};
    cases[0].startsAt[24] = {0};
    cases[0].releasesAt[47] = {0};
    cases[1].startsAt.assign(24, {});
    cases[1].releasesAt.assign(24, {});
    cases[1].startsAt[0] = {0, 1, 2};
    cases[1].releasesAt[23] = {0, 1, 2};
    cases[2].startsAt.assign(48, {});
    cases[2].releasesAt.assign(48, {});
    cases[2].startsAt[0] = {0, 1, 2};
    // The run {de} has track 1 to itself: d is released on step 23 and e starts on 24, while the
    // half notes around it hold until 47.
    cases[2].releasesAt[23] = {1};
    cases[2].startsAt[24] = {1};
    cases[2].releasesAt[47] = {0, 1, 2};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        synth = SynthState{};
        Play(c.score);
        int performed = 0;
        while (synth.sequencerRunning != 0 && performed < 100) {
            // Mark every voice so that a start or release in this step shows.
            for (Voice& v : synth.voices)
                v.stage = Sustain;
            SequencerStep();
            std::vector<int> started;
            std::vector<int> released;
            for (int t = 0; t < VoiceCount; ++t) {
                if (synth.voices[t].stage == Attack)
                    started.push_back(t);
                if (synth.voices[t].stage == Release)
                    released.push_back(t);
            }
            EXPECT_EQ(started, c.startsAt[performed]) << "step " << performed;
            EXPECT_EQ(released, c.releasesAt[performed]) << "step " << performed;
            ++performed;
        }
        EXPECT_EQ(performed, c.steps);
    }
}

TEST_F(Sequencer, ScoreLengthDecidesTheEndOfPlayback)
{
    struct Case {
        const char* score;
        int steps;
    };
    // Unclosed chords last as long as their longest member: in "[c{c2" that is the half note, 48
    // steps. A rest or a marker at the end adds steps although no note sounds there.
    const Case cases[] = {
        {"", 1}, {"c", 24}, {"cr", 48}, {"[ce", 24}, {"[c{c2", 48}, {"#5", 1}, {"cr#3", 49}, {"l96c", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        Play(c.score);
        EXPECT_EQ(StepToEnd(), c.steps);
        EXPECT_EQ(synth.sequencerStep, 0);
    }
}

TEST_F(Sequencer, WholeTimelinePlaysTo28800Steps)
{
    std::string score = "l1";
    score.append(300, 'c');
    Play(score.c_str());
    EXPECT_EQ(StepToEnd(), 28800);
}

TEST_F(Sequencer, WithoutAParsedLengthPlaybackRunsTheWholeTimeline)
{
    ASSERT_TRUE(ParseScoreString("c", nullptr));
    // Puts the length back to 0 after a valid parse; BeginPlayback then has no end to go by but
    // that of the timeline.
    scoreLength = 0;
    BeginPlayback();
    EXPECT_EQ(StepToEnd(), 28800);
}

TEST_F(Sequencer, MarkersReachTheSinkAtTheirSteps)
{
    Play("#5c#7d");
    std::vector<std::pair<int, std::string>> seen;
    while (synth.sequencerRunning != 0) {
        // Read before the step, which moves the position on and sets it back to 0 at the end of
        // the score.
        const int step = synth.sequencerStep;
        const size_t before = shownMarkers.size();
        Step();
        if (shownMarkers.size() != before)
            seen.push_back({step, shownMarkers.back()});
    }
    const std::vector<std::pair<int, std::string>> expected = {{0, "#5"}, {24, "#7"}};
    EXPECT_EQ(seen, expected);
}

TEST_F(Sequencer, NegativeMarkerShowsItsSign)
{
    Play("c");
    // Written after Play, because parsing clears the table.
    MarkerTable[0] = -3;
    Step();
    EXPECT_EQ(shownMarkers, std::vector<std::string>{"#-3"});
}

TEST_F(Sequencer, EmptyScoreStartsNothing)
{
    Play("");
    EXPECT_EQ(synth.soundActive, 1);
    // An empty score still has a length of 1, so one step is performed before playback ends.
    Step();
    EXPECT_EQ(synth.sequencerRunning, 0);
    for (const Voice& v : synth.voices)
        EXPECT_EQ(v.stage, Idle);
    EXPECT_TRUE(shownMarkers.empty());
}

TEST_F(Sequencer, OneStepNoteReleasesAnIdleVoiceWithItsLastNote)
{
    // The only cell of "l96c" is the release, -60. A release does not set the note, so the voice
    // keeps its 50 and never takes the 60.
    synth.voices[0].note = 50;
    Play("l96c");
    Step();
    EXPECT_EQ(synth.voices[0].stage, Release);
    EXPECT_EQ(synth.voices[0].note, 50);
}

TEST_F(Sequencer, StartOnASoundingVoiceRestartsItsAttack)
{
    // In order: note, stage, stage end, level. The level of 1000 must survive the restart, so that
    // the attack rises from where the voice is instead of dropping to silence first.
    synth.voices[0] = {62, Sustain, 0, 1000.0};
    Play("c");
    synth.sampleClock = 40;
    SequencerStep();
    EXPECT_EQ(synth.voices[0].note, 60);
    EXPECT_EQ(synth.voices[0].stage, Attack);
    EXPECT_EQ(synth.voices[0].stageEnd, 40 + synth.attackTime);
    EXPECT_EQ(synth.voices[0].level, 1000.0);
}

TEST_F(Sequencer, DeadlinesWrapWithTheClock)
{
    Play("c");
    synth.sampleClock = 2147483647 - 10;
    SequencerStep();
    // One past 2147483647 is -2147483648, so the deadline is that minimum plus attackTime - 11; an
    // attack of 100 would end 89 above it. The minimum is written as a difference because
    // 2147483648 does not fit an int.
    EXPECT_EQ(synth.voices[0].stageEnd, -2147483647 - 1 + synth.attackTime - 11);
}

TEST_F(Sequencer, StopReleasesEveryVoiceThatIsNotIdle)
{
    Play("[ce]");
    Step();
    Step();
    synth.voices[5] = {70, Sustain, 0, 500.0};  // a key held on the computer keyboard
    // Its old deadline of 3 must give way to a full release time from the current clock.
    synth.voices[6] = {71, Release, 3, 200.0};  // already fading: starts over
    synth.sampleClock = 123456;
    StopPlayback();
    EXPECT_EQ(synth.sequencerRunning, 0);
    EXPECT_EQ(synth.sequencerStep, 0);
    for (int v : {0, 1, 5, 6}) {
        EXPECT_EQ(synth.voices[v].stage, Release) << v;
        EXPECT_EQ(synth.voices[v].stageEnd, 123456 + synth.releaseTime) << v;
    }
    EXPECT_EQ(synth.voices[5].note, 70);
    // Idle voices must stay idle, or stopping would start a release on voices that were silent.
    for (int v : {2, 3, 4, 7, 15})
        EXPECT_EQ(synth.voices[v].stage, Idle) << v;
}

TEST_F(Sequencer, StopWhenNothingPlaysStillReleases)
{
    // Sounds without the sequencer ever having run, as a key played by hand would.
    synth.voices[3] = {60, Decay, 0, 100.0};
    StopPlayback();
    EXPECT_EQ(synth.voices[3].stage, Release);
    EXPECT_EQ(synth.sequencerRunning, 0);
}

TEST_F(Sequencer, RefusedScoreLeavesPlaybackGoing)
{
    Play("cccc");
    for (int i = 0; i < 10; ++i)
        Step();
    // The refusal has already cleared the timeline; what carries on is the position and the length
    // of 96.
    EXPECT_FALSE(ParseScoreString("c c", nullptr));  // "Play" with an invalid score
    EXPECT_EQ(synth.sequencerRunning, 1);
    EXPECT_EQ(synth.sequencerStep, 10);
    // Ten of the 96 steps are done, so 86 remain.
    EXPECT_EQ(StepToEnd(), 96 - 10);  // still the length of the score that plays
}

TEST_F(Sequencer, PlayAgainRestartsFromStepZero)
{
    Play("cccc");
    for (int i = 0; i < 30; ++i)
        Step();
    // Starts over while step 30 of the old score is reached; the count of 24 shows that neither
    // the old position nor the old length is kept.
    Play("c");
    EXPECT_EQ(synth.sequencerStep, 0);
    EXPECT_EQ(StepToEnd(), 24);
}

}  // namespace
