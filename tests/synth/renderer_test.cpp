/*
 * Renders sound into memory and checks the samples, the engine state left behind, or both, against
 * values worked out by hand. The tests set fields of the global synth, often through Hold or
 * StartVoice, and then call RenderFrames, which advances that same state, so each call continues
 * where the last one stopped. Several tests render one frame at a time, so that oscillator phases
 * can be compared with the sample they gave. Tests that render several set-ups call SetUp in
 * between, because leftover phases, clock or voices would change the next result. The last test
 * puts RenderFramesReference through the same cases as RenderFrames.
 */
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "synth/oscillator.h"
#include "synth/reference_renderer.h"
#include "synth/renderer.h"
#include "tests/synth/engine_fixture.h"

namespace {

class RendererTest : public EngineTest {
protected:
    // The count must not be negative, since it is cast to size_t for the buffer size; the test of
    // a negative count therefore calls RenderFrames directly.
    std::vector<int16_t> Render(int frames)
    {
        // Two interleaved samples per frame. The fill value is not silence, so a sample the
        // renderer leaves unwritten shows up in the tests that expect zeros.
        std::vector<int16_t> buffer(2 * static_cast<size_t>(frames), 12345);
        RenderFrames(buffer.data(), frames);
        return buffer;
    }

    // ASSERT_EQ leaves only this helper, at the first unequal pair; the calling test goes on after
    // it.
    static void ExpectChannelsEqual(const std::vector<int16_t>& buffer)
    {
        for (size_t i = 0; i < buffer.size(); i += 2)
            ASSERT_EQ(buffer[i], buffer[i + 1]) << "frame " << i / 2;
    }

    // A voice held at a fixed level, for tests that are not about the envelope.
    static void Hold(int slot, int32_t note, double level)
    {
        synth.voices[slot] = {note, Sustain, 0, level};
        // One setting serves every voice, so tests that hold several voices give them the same
        // level.
        synth.sustainLevel = level;
    }
};

}  // namespace

TEST_F(RendererTest, SilenceWithNothingSounding)
{
    synth.sampleClock = 77;
    const std::vector<int16_t> buffer = Render(4000);
    for (int16_t s : buffer)
        ASSERT_EQ(s, 0);
    // The clock counts frames even when nothing sounds: 77 + 4000.
    EXPECT_EQ(synth.sampleClock, 4077);

    // A count of zero or less must write nothing and leave the clock alone; the 9s reveal any
    // write.
    std::vector<int16_t> untouched(4, 9);
    RenderFrames(untouched.data(), 0);
    RenderFrames(untouched.data(), -5);
    EXPECT_EQ(untouched, std::vector<int16_t>(4, 9));
    EXPECT_EQ(synth.sampleClock, 4077);
}

// At 192000 frames a second the attack covers frames 0 to 19200, the decay runs to 38400, and the
// release covers 192000 to 230400. The peaks below are taken inside these spans.
TEST_F(RendererTest, ANoteThroughItsWholeEnvelope)
{
    // Default envelope: 0.1 s attack to full scale, 0.1 s decay to 40 %, 0.2 s release.
    StartVoice(synth.voices[0], 57);
    std::vector<int16_t> sound;
    for (int buffer = 0; buffer < 48; ++buffer) {  // 1 s held
        const std::vector<int16_t> b = Render(4000);
        sound.insert(sound.end(), b.begin(), b.end());
    }
    ReleaseVoice(synth.voices[0]);
    for (int buffer = 0; buffer < 12; ++buffer) {  // 0.25 s of release and after
        const std::vector<int16_t> b = Render(4000);
        sound.insert(sound.end(), b.begin(), b.end());
    }
    ExpectChannelsEqual(sound);

    // Looks at the left channel only, which is enough once the channels are known to be equal. The
    // upper frame is exclusive.
    auto peak = [&](int fromFrame, int toFrame) {
        int m = 0;
        for (int i = fromFrame; i < toFrame; ++i)
            m = std::max(m, std::abs(static_cast<int>(sound[2 * i])));
        return m;
    };
    EXPECT_EQ(sound[0], 0);                             // the attack starts from silence
    EXPECT_LT(peak(0, 1920), 32767 / 10 + 2);           // first tenth of the attack
    // A 440 Hz sine has a crest of either sign about every 218 frames, so one falls close to frame
    // 19200, where the level is above 98 % of 32767.
    EXPECT_GT(peak(18000, 19200), 32000);               // top of the attack
    EXPECT_NEAR(peak(100000, 192000), 13106, 2);        // sustain at 40 %
    // The last 1920 of 38400 release frames start with a twentieth of the sustain level left,
    // 13106 / 20 = 655; the 2 leaves room for rounding.
    EXPECT_LT(peak(192000 + 36480, 192000 + 38400), 13106 / 20 + 2);  // end of the release
    EXPECT_EQ(peak(192000 + 38400, 192000 + 48000), 0);  // idle
    EXPECT_EQ(synth.voices[0].stage, Idle);

    // Frame 1 by the formulas: level AL - (r AL)/AT with r = AT - 1, times the sine two frames in.
    const double level = 32767.0 - (19199.0 * 32767.0) / 19200;
    // Added twice instead of doubled, as an accumulator stepped once per frame would do it. Note
    // 57 is 440 Hz.
    const double phase = 440.0 / 192000.0 + 440.0 / 192000.0;
    EXPECT_EQ(sound[2], static_cast<int16_t>(std::sin(6.283185307179586 * phase) * level));
}

// Truncation goes toward zero, so -1.5 gives -1 where rounding down would give -2. A NaN has no
// integer value and casting it is undefined in C++, so it has to be caught before the cast; both
// signs of it are tried.
TEST_F(RendererTest, SampleConversionTruncatesAndRejectsNonNumbers)
{
    const struct {
        double mix;
        int16_t expected;
    } cases[] = {
        {-0.9, 0}, {1.9, 1}, {-1.5, -1}, {32767.0, 32767}, {-32767.0, -32767}, {NAN, 0}, {-NAN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SampleFromMix(c.mix), c.expected) << c.mix;
}

// Two square voices of 30000 at different pitches drift in and out of step. When they agree the
// mix is 60000, beyond each ceiling even at gain 1.
TEST_F(RendererTest, OverdriveAndCeilingClamp)
{
    struct Case {
        double gain, ceiling;
        int16_t bound;
    };
    const Case cases[] = {
        {32.0, 32767.0, 32767},
        {1.0, 16383.5, 16383},
        {32.0, 32767.0 / 1024.0, 31},
    };
    for (const Case& c : cases) {
        // Starts each case from the fixture's state, so that phases from the previous case do not
        // carry over.
        SetUp();
        synth.waveform[Play] = Square;
        Hold(0, 57, 30000.0);
        Hold(1, 64, 30000.0);
        synth.overdriveGain = c.gain;
        synth.clipLevel = c.ceiling;
        const std::vector<int16_t> buffer = Render(4000);
        int top = 0, bottom = 0;
        for (int16_t s : buffer) {
            top = std::max<int>(top, s);
            bottom = std::min<int>(bottom, s);
        }
        // The bound must be reached exactly, not merely respected. A ceiling of 32767 / 1024 is
        // just under 32 and truncates to 31; truncation toward zero makes the lower bound the same
        // number negated.
        EXPECT_EQ(top, c.bound) << "gain " << c.gain << " ceiling " << c.ceiling;
        EXPECT_EQ(bottom, -c.bound) << "gain " << c.gain << " ceiling " << c.ceiling;
    }
}

// Key 45 raised one octave sounds as note 57, and the voices 72 and 67 lowered one octave as 60
// and 55. The modulator's sine times the depth of 2.5 is added to the note number, so it bends the
// pitch in semitones, equally for both voices.
TEST_F(RendererTest, FrequencyModulationBendsEveryVoice)
{
    synth.noteFlags[FrequencyModulation][45] = 1;
    synth.fmOctave = 1;
    synth.fmDepth = 2.5;
    synth.voiceOctave = -1;
    Hold(0, 72, 1000.0);
    Hold(3, 67, 1000.0);
    int16_t frame[2];
    // One frame per call, so the phases can be read on both sides of each step. In 200 frames the
    // modulator covers 200 * 440 / 192000, about 0.46 of a cycle, so no wrap enters the
    // comparison.
    for (int i = 0; i < 200; ++i) {
        const double before0 = synth.voicePhase[0];
        const double before3 = synth.voicePhase[3];
        RenderFrames(frame, 1);
        // the modulator sounds at its key shifted by the FM octave
        const double modulatorPhase = (i + 1) * (NoteFrequency(57.0) / 192000.0);
        ASSERT_NEAR(synth.modulatorPhase[FrequencyModulation][45], modulatorPhase, 1e-12);
        // Uses the phase read after the call: within a frame the modulator steps first, and the
        // voices already use its new value.
        const double fmSum = 2.5 * std::sin(6.283185307179586 * synth.modulatorPhase[FrequencyModulation][45]);
        // The expected step is also formed by adding to the old phase and subtracting it again.
        // Both sides then round alike, which the exact comparison needs; the bare increment could
        // differ in its last bits.
        ASSERT_EQ(synth.voicePhase[0] - before0, (before0 + NoteFrequency(60.0 + fmSum) / 192000.0) - before0);
        ASSERT_EQ(synth.voicePhase[3] - before3, (before3 + NoteFrequency(55.0 + fmSum) / 192000.0) - before3);
    }

    // A key that is on advances its oscillator even at depth 0, and then changes nothing.
    synth.fmDepth = 0.0;
    const double phase = synth.modulatorPhase[FrequencyModulation][45];
    const double voice = synth.voicePhase[0];
    RenderFrames(frame, 1);
    EXPECT_GT(synth.modulatorPhase[FrequencyModulation][45], phase);
    // Exact equality shows that depth 0 adds nothing at all to the note, not just very little.
    EXPECT_EQ(synth.voicePhase[0], voice + NoteFrequency(60.0) / 192000.0);
}

// The factor is 1 + depth * sine, so depth 1 takes a level of 10000 from 0 up to 20000.
TEST_F(RendererTest, AmplitudeModulationSwingsBetweenSilenceAndDouble)
{
    synth.noteFlags[AmplitudeModulation][33] = 1;
    synth.amOctave = -2;
    synth.amDepth = 1.0;
    synth.waveform[Play] = Square;  // +-1, so each sample shows the AM factor
    Hold(0, 60, 10000.0);
    int16_t frame[2];
    int lowest = 32767, highest = 0;
    for (int i = 0; i < 192000 / 7; ++i) {  // one cycle of the 6.875 Hz modulator and a bit
        RenderFrames(frame, 1);
        const double factor = 1.0 + std::sin(6.283185307179586 * synth.modulatorPhase[AmplitudeModulation][33]);
        // The square wave contributes only the sign, which abs removes; the cast truncates as the
        // renderer's conversion does.
        ASSERT_EQ(std::abs(frame[0]), static_cast<int>(factor * 10000.0)) << i;
        lowest = std::min(lowest, std::abs(static_cast<int>(frame[0])));
        highest = std::max(highest, std::abs(static_cast<int>(frame[0])));
    }
    // Limits instead of exact extremes, because no frame need fall precisely on the crest or
    // trough of the sine.
    EXPECT_LT(lowest, 10);
    EXPECT_GT(highest, 19990);
}

// The order matters because one generator feeds all sample-and-hold sources: a different order
// would give each source another number. Keys and slots are switched on out of order here, 70
// before 20 and slot 7 before 2, so the order of setting them up cannot pass for the ascending
// one.
TEST_F(RendererTest, RandomDrawsGoToModulatorsThenVoicesInAscendingOrder)
{
    for (int row = 0; row < RowCount; ++row)
        synth.waveform[row] = SampleAndHold;
    synth.noteFlags[FrequencyModulation][70] = 1;
    synth.noteFlags[FrequencyModulation][20] = 1;
    synth.noteFlags[AmplitudeModulation][9] = 1;
    synth.noteFlags[AmplitudeModulation][96] = 1;
    synth.noteFlags[Play][50] = 1;  // the play row is only drawn, never sounded
    Hold(7, 60, 100.0);
    Hold(2, 60, 100.0);
    RandomSeed(2024u);
    std::mt19937 reference(2024u);
    int16_t frame[2];
    RenderFrames(frame, 1);
    // Each call takes the next number from the reference generator, so the order of the checks
    // below is the order under test. It maps 0 to -1 and the largest 32-bit value to about +1.
    auto drawn = [&] { return 2.0 * (reference() * (1.0 / 4294967295.0)) - 1.0; };
    EXPECT_EQ(synth.modulatorCurrent[FrequencyModulation][20], drawn());
    EXPECT_EQ(synth.modulatorCurrent[FrequencyModulation][70], drawn());
    EXPECT_EQ(synth.modulatorCurrent[AmplitudeModulation][9], drawn());
    EXPECT_EQ(synth.modulatorCurrent[AmplitudeModulation][96], drawn());
    EXPECT_EQ(synth.voiceCurrent[2], drawn());
    EXPECT_EQ(synth.voiceCurrent[7], drawn());
    EXPECT_EQ(synth.modulatorPhase[Play][50], 0.0);
    // Both generators must now stand at the same place: six numbers used, and none for key 50 of
    // the play row.
    EXPECT_EQ(RandomNext(), reference());
}

TEST_F(RendererTest, NotesFarOutsideTheKeyboardStaySilentNotUndefined)
{
    // 2^((40000 - 57) / 12) overflows to an infinite frequency; the mix is no number at all.
    Hold(0, 40000, 10000.0);
    // Seven octaves add 84 semitones, and INT32_MAX + 84 does not fit an int32_t, so this voice
    // also tests how the shift is summed.
    Hold(1, INT32_MAX, 10000.0);
    synth.voiceOctave = 7;
    std::vector<int16_t> buffer = Render(100);
    for (int16_t s : buffer)
        ASSERT_EQ(s, 0);

    // Extreme FM on top of an ordinary voice: every sample is still a valid sample.
    SetUp();
    // The bends of all these keys add up, each as much as 24 semitones in either direction.
    for (int n = LowestKey; n <= HighestKey; ++n)
        synth.noteFlags[FrequencyModulation][n] = 1;
    synth.waveform[FrequencyModulation] = Square;
    synth.fmDepth = 24.0;
    synth.fmOctave = 7;
    Hold(0, 96, 20000.0);
    buffer = Render(4000);
    ExpectChannelsEqual(buffer);
}

// The stage ends at clock 10 and the frame is rendered at clock 10, so no release time is left.
// The voice must go idle before it is mixed, or its level of 5000 would be heard in this frame.
TEST_F(RendererTest, AReleaseEndingInThisFrameAddsNothing)
{
    synth.waveform[Play] = Square;
    synth.voices[4] = {60, Release, 10, 5000.0};
    synth.sampleClock = 10;
    // Filled with 1 so that the zero below must have been written.
    int16_t frame[2] = {1, 1};
    RenderFrames(frame, 1);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(synth.voices[4].stage, Idle);
    EXPECT_EQ(synth.voicePhase[4], 0.0);
}

TEST_F(RendererTest, SameSoundAcrossTheClockWrap)
{
    synth.waveform[Play] = Triangle;
    // Each run starts afresh and differs only in its starting clock.
    auto play = [&](int32_t clock) {
        SetUp();
        synth.waveform[Play] = Triangle;
        synth.sampleClock = clock;
        StartVoice(synth.voices[0], 64);
        // Ends 10800 frames into the decay, so the release starts from a level between full and
        // sustain. The tail then holds the 38400 release frames and some silence.
        std::vector<int16_t> sound = Render(30000);
        ReleaseVoice(synth.voices[0]);
        const std::vector<int16_t> tail = Render(50000);
        sound.insert(sound.end(), tail.begin(), tail.end());
        return sound;
    };
    const std::vector<int16_t> reference = play(0);
    // Here the clock wraps after 20000 frames, during the decay, whose end time lies beyond the
    // wrap. In the next line it wraps after 40000 frames, during the release.
    EXPECT_EQ(play(INT32_MAX - 20000), reference);
    EXPECT_EQ(play(INT32_MAX - 40000), reference);
}

// The level formulas divide by the stage's time, so a time of 0 must end the stage before any
// division by it.
TEST_F(RendererTest, ATimeMovedToZeroDuringItsStageEndsTheStageInTheNextFrame)
{
    struct Case {
        EnvelopeStage stage;  // the stage the voice is in when its time goes to 0
        // A pointer to member, so that one loop can clear a different time setting in each case.
        int32_t SynthState::*time;
        EnvelopeStage next;
        double nextLevel;
    };
    const Case cases[] = {
        {Attack, &SynthState::attackTime, Decay, 1000.0},
        {Decay, &SynthState::decayTime, Sustain, 400.0},
        {Release, &SynthState::releaseTime, Idle, 0.0},
    };
    // The renderer and the straightforward one, each through its own envelope stepping.
    const struct {
        const char* name;
        void (*render)(int16_t*, int);
    } renderers[] = {{"RenderFrames", RenderFrames}, {"RenderFramesReference", RenderFramesReference}};
    for (const auto& renderer : renderers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(renderer.name) + ", stage " + std::to_string(c.stage));
            SetUp();
            synth.waveform[Play] = Square;  // +-1, so each sample is the level
            synth.attackLevel = 1000.0;
            synth.sustainLevel = 400.0;
            synth.attackTime = 10;
            synth.decayTime = 10;
            synth.releaseTime = 10;
            // StartVoice does not count the voice, so the test does; going idle takes it off the
            // count again.
            synth.activeVoices = 1;
            Voice& voice = synth.voices[0];
            StartVoice(voice, 60);
            int16_t frame[2];
            // The release is entered from a settled sustain, reached after the attack and decay
            // have run.
            if (c.stage == Release) {
                while (voice.stage != Sustain)
                    renderer.render(frame, 1);
                ReleaseVoice(voice);
            }
            while (voice.stage != c.stage)
                renderer.render(frame, 1);
            for (int i = 0; i < 3; ++i)  // into the middle of the stage
                renderer.render(frame, 1);
            ASSERT_EQ(voice.stage, c.stage);

            // Seven of the stage's ten frames are still to come by its old end time, so only the
            // changed time can end it in the next frame.
            synth.*c.time = 0;
            renderer.render(frame, 1);
            EXPECT_EQ(voice.stage, c.next);
            EXPECT_EQ(voice.level, c.nextLevel);
            EXPECT_EQ(synth.activeVoices, c.next == Idle ? 0 : 1);
            EXPECT_EQ(std::abs(frame[0]), static_cast<int>(c.nextLevel));

            // The following buffer: every level a number within the envelope's range.
            std::vector<int16_t> buffer(2 * 333);
            renderer.render(buffer.data(), 333);
            int peak = 0;
            for (int16_t sample : buffer)
                peak = std::max(peak, std::abs(static_cast<int>(sample)));
            EXPECT_LE(peak, 1000);
            // A NaN fails both comparisons, so this also catches a level that is no number.
            EXPECT_TRUE(voice.level >= 0.0 && voice.level <= 1000.0) << voice.level;
        }
    }
}
