// The MIDI input rule without a device: messages against the state they leave, through the
// computer keyboard's note rules and the panel's trackbar mappings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "ui/trackbars.h"
#include "ui/midi_rule.h"
#include "ui/note_input.h"

namespace {

// The rule works on the globals synth and midiInput, so both are reset before each test. Tests
// that loop over cases call SetUp() again themselves, which makes the first note of a case land in
// slot 0.
class MidiInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        synth = SynthState{};
        ResetMidiInput();
    }
};

// data2 defaults to 0 for program changes, which carry a single data byte.
MidiEffect Send(uint8_t status, uint8_t data1, uint8_t data2 = 0)
{
    return ApplyMidiMessage(status, data1, data2);
}

// Every field a message may write, compared field by field.
bool SameState(const SynthState& a, const SynthState& b)
{
    // sampleClock and the whole of midiInput are left out of the comparison, so a test that cares
    // about the pedal or the held releases has to look at midiInput itself.
    for (int s = 0; s < VoiceCount; ++s) {
        const Voice& x = a.voices[s];
        const Voice& y = b.voices[s];
        if (x.note != y.note || x.stage != y.stage || x.stageEnd != y.stageEnd || x.level != y.level ||
            a.voiceGain[s] != b.voiceGain[s])
            return false;
    }
    return std::memcmp(a.noteFlags, b.noteFlags, sizeof a.noteFlags) == 0 &&
           std::memcmp(a.waveform, b.waveform, sizeof a.waveform) == 0 && a.nextVoice == b.nextVoice &&
           a.activeVoices == b.activeVoices && a.soundActive == b.soundActive && a.pitchBend == b.pitchBend &&
           a.clipLevel == b.clipLevel && a.fmDepth == b.fmDepth && a.amDepth == b.amDepth &&
           a.overdriveGain == b.overdriveGain && a.squareDuty == b.squareDuty &&
           a.trianglePeak == b.trianglePeak && a.attackLevel == b.attackLevel && a.attackTime == b.attackTime &&
           a.decayTime == b.decayTime && a.sustainLevel == b.sustainLevel && a.releaseTime == b.releaseTime &&
           a.voiceOctave == b.voiceOctave && a.fmOctave == b.fmOctave && a.amOctave == b.amOctave;
}

// The note number drops by 12, so MIDI 69 becomes 57. The first note takes slot 0, and nextVoice
// then points at the highest idle slot, 15.
TEST_F(MidiInput, ANoteOnPlaysTheNoteAnOctaveDownAsAKeyDownDoes)
{
    synth.sampleClock = 5000;
    const MidiEffect effect = Send(0x90, 69, 127);  // A at 440 Hz
    EXPECT_TRUE(effect.repaintKeys);
    EXPECT_EQ(effect.thumbCount, 0);
    EXPECT_EQ(effect.listId, 0);
    EXPECT_EQ(synth.voices[0].note, 57);
    EXPECT_EQ(synth.voices[0].stage, Attack);
    EXPECT_EQ(synth.voices[0].stageEnd, 5000 + synth.attackTime);
    EXPECT_EQ(synth.voiceGain[0], 1.0);
    EXPECT_EQ(synth.noteFlags[Play][57], 1);
    EXPECT_EQ(synth.soundActive, 1);
    EXPECT_EQ(synth.activeVoices, 1);
    EXPECT_EQ(synth.nextVoice, 15);
}

// The gain is velocity / 127. The comparison is exact, so a calculation that rounds differently,
// such as multiplying by a stored 1/127, could fail here.
TEST_F(MidiInput, VelocityScalesTheLevelLinearly)
{
    const struct {
        uint8_t velocity;
        double gain;
    } cases[] = {{127, 1.0}, {1, 1.0 / 127}, {64, 64.0 / 127}, {100, 100.0 / 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE("velocity " + std::to_string(c.velocity));
        SetUp();
        Send(0x90, 60, c.velocity);
        EXPECT_EQ(synth.voiceGain[0], c.gain);
    }
    // A note of the computer keyboard, the mouse or the score in the slot later has the full level.
    SetUp();
    Send(0x90, 60, 10);
    // Slot 0 still holds the gain 10/127 of the MIDI note; StartVoice has to put it back to 1.0,
    // or the next note from another source would sound too quiet.
    StartVoice(synth.voices[0], 50);
    EXPECT_EQ(synth.voiceGain[0], 1.0);
}

// Releases are matched by note and not by channel: the note starts on channel 16, and the offs on
// channel 1 end it just as the one on channel 16 does.
TEST_F(MidiInput, ANoteOffOrAVelocityZeroReleasesTheNote)
{
    const uint8_t offs[][3] = {{0x80, 72, 0}, {0x80, 72, 64}, {0x90, 72, 0}, {0x8F, 72, 0}};
    for (const auto& off : offs) {
        SCOPED_TRACE("off " + std::to_string(off[0]) + " " + std::to_string(off[2]));
        SetUp();
        Send(0x9F, 72, 90);  // channel 16 plays too
        synth.sampleClock = 9000;
        const MidiEffect effect = Send(off[0], off[1], off[2]);
        EXPECT_TRUE(effect.repaintKeys);
        EXPECT_EQ(synth.voices[0].stage, Release);
        // The release is timed from the clock at the note-off, 9000, and not from the start of the
        // note.
        EXPECT_EQ(synth.voices[0].stageEnd, 9000 + synth.releaseTime);
        EXPECT_EQ(synth.noteFlags[Play][60], 0);
        // A second release finds nothing sounding.
        const SynthState before = synth;
        EXPECT_FALSE(Send(off[0], off[1], off[2]).repaintKeys);
        EXPECT_TRUE(SameState(synth, before));
    }
}

TEST_F(MidiInput, AMidiNoteOutlivesTheFocusLeavingTheWindow)
{
    // Its note-off still reaches the window, wherever the focus is.
    Send(0x90, 60, 100);
    const SynthState before = synth;
    // ReleaseHeldKeys looks after keys held on the computer keyboard. A MIDI note is not among
    // them, so there is nothing to release and nothing to repaint.
    EXPECT_FALSE(ReleaseHeldKeys());
    EXPECT_TRUE(SameState(synth, before));
    EXPECT_TRUE(Send(0x80, 60, 0).repaintKeys);
    EXPECT_EQ(synth.voices[0].stage, Release);
}

// MIDI 21 to 108 map to the drawn notes 9 to 96. One step outside, 20 and 109, the message must
// leave the state untouched instead of being clamped to the nearest key.
TEST_F(MidiInput, OnlyTheDrawnKeysPlayOnEveryNoteChannel)
{
    const struct {
        uint8_t status;
        uint8_t midiNote;
        int note;  // -1: ignored
    } cases[] = {
        {0x90, 20, -1}, {0x90, 21, 9}, {0x90, 108, 96}, {0x90, 109, -1}, {0x90, 0, -1}, {0x90, 127, -1},
        {0x93, 60, 48}, {0x9A, 60, 48}, {0x9F, 21, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + " note " + std::to_string(c.midiNote));
        SetUp();
        const SynthState before = synth;
        const MidiEffect effect = Send(c.status, c.midiNote, 100);
        if (c.note < 0) {
            EXPECT_FALSE(effect.repaintKeys);
            EXPECT_TRUE(SameState(synth, before));
        } else {
            EXPECT_TRUE(effect.repaintKeys);
            EXPECT_EQ(synth.voices[0].note, c.note);
            EXPECT_EQ(synth.noteFlags[Play][c.note], 1);
        }
    }
}

// Notes 40 to 55 fill the count of 16, and the next one is dropped without taking over a sounding
// voice. The last accepted, 55, becomes note 43 in slot 1.
TEST_F(MidiInput, TheSixteenNoteLimitIsTheKeyboards)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE(Send(0x90, 40 + k, 100).repaintKeys);
    EXPECT_EQ(synth.activeVoices, 16);
    const SynthState before = synth;
    EXPECT_FALSE(Send(0x90, 80, 100).repaintKeys);
    EXPECT_TRUE(SameState(synth, before));
    // The slots were taken as the keyboard takes them: 0, then 15 down to 1.
    EXPECT_EQ(synth.voices[0].note, 28);
    EXPECT_EQ(synth.voices[15].note, 29);
    EXPECT_EQ(synth.voices[1].note, 43);
}

// Status 0x91 addresses the frequency modulation row and 0x92 the amplitude modulation row. A
// note-on sets the flag and a note-off clears it, so unlike the right click a repeated note-on
// does not toggle the key. Here velocity matters only as zero or not zero.
TEST_F(MidiInput, Channels2And3SwitchTheModulatorKeys)
{
    EXPECT_TRUE(Send(0x91, 60, 100).repaintKeys);
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][48], 1);
    EXPECT_TRUE(Send(0x92, 61, 1).repaintKeys);
    EXPECT_EQ(synth.noteFlags[AmplitudeModulation][49], 1);
    // No voice, no sound switched on, as with a right click.
    EXPECT_EQ(synth.soundActive, 0);
    EXPECT_EQ(synth.voices[0].stage, Idle);
    EXPECT_FALSE(Send(0x91, 60, 100).repaintKeys);  // already on
    EXPECT_TRUE(Send(0x81, 60, 0).repaintKeys);
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][48], 0);
    EXPECT_TRUE(Send(0x92, 61, 0).repaintKeys);
    EXPECT_EQ(synth.noteFlags[AmplitudeModulation][49], 0);
    EXPECT_FALSE(Send(0x91, 20, 100).repaintKeys);
    EXPECT_FALSE(Send(0x92, 109, 100).repaintKeys);
}

// Controller 64 counts as down from value 64 upwards and as up from 63 downwards. While it is down
// a note-off is only remembered: the voice stays in Attack and its key stays lit. The pedal is one
// for all channels, since channel 6 presses it here and channel 1 lifts it.
TEST_F(MidiInput, ThePedalHoldsReleasesUntilItLifts)
{
    Send(0x90, 60, 100);
    Send(0x90, 64, 100);
    Send(0xB5, 64, 127);  // any channel
    EXPECT_FALSE(Send(0x80, 60, 0).repaintKeys);
    EXPECT_FALSE(Send(0x90, 64, 0).repaintKeys);
    EXPECT_EQ(synth.voices[0].stage, Attack);
    EXPECT_EQ(synth.voices[15].stage, Attack);
    EXPECT_EQ(synth.noteFlags[Play][48], 1);
    Send(0xB0, 64, 64);  // still down
    EXPECT_EQ(synth.voices[0].stage, Attack);
    synth.sampleClock = 7000;
    EXPECT_TRUE(Send(0xB0, 64, 63).repaintKeys);
    EXPECT_EQ(synth.voices[0].stage, Release);
    // The release starts when the pedal lifts, at 7000, not when the note-off came in.
    EXPECT_EQ(synth.voices[0].stageEnd, 7000 + synth.releaseTime);
    EXPECT_EQ(synth.voices[15].stage, Release);
    EXPECT_EQ(synth.noteFlags[Play][48], 0);
    EXPECT_EQ(synth.noteFlags[Play][52], 0);
    // Lifting it again releases nothing more.
    const SynthState before = synth;
    EXPECT_FALSE(Send(0xB0, 64, 0).repaintKeys);
    EXPECT_TRUE(SameState(synth, before));
}

// The second strike takes a new slot, 15, while the first voice sounds on in slot 0. Each note-off
// adds one held release, but no more than there are strikes to end: the count for note 48 goes 1,
// 2 and stays at 2 on the third. Lifting the pedal then releases both voices.
TEST_F(MidiInput, ANoteStruckAgainUnderThePedalStartsAgainAndEveryStrikeIsReleased)
{
    Send(0xB0, 64, 127);
    Send(0x90, 60, 100);
    Send(0x80, 60, 0);
    Send(0x90, 60, 50);
    EXPECT_EQ(synth.voices[15].note, 48);
    EXPECT_EQ(synth.voices[15].stage, Attack);
    EXPECT_EQ(synth.voiceGain[15], 50.0 / 127);
    Send(0x80, 60, 0);
    Send(0x80, 60, 0);  // one release more than strikes waits for nothing
    EXPECT_EQ(midiInput.heldReleases[48], 2);
    Send(0xB0, 64, 0);
    EXPECT_EQ(synth.voices[0].stage, Release);
    EXPECT_EQ(synth.voices[15].stage, Release);
}

// Controllers 120 and 123 release voices whatever their channel: this one comes on channel 13, the
// notes on channel 1. They also darken keys that have no MIDI note, and clear the held releases,
// so that a later pedal lift does not act on notes already ended.
TEST_F(MidiInput, AllNotesOffReleasesEverythingEvenUnderThePedal)
{
    for (uint8_t controller : {uint8_t{120}, uint8_t{123}}) {
        SCOPED_TRACE("CC" + std::to_string(controller));
        SetUp();
        Send(0x90, 60, 100);
        Send(0x90, 62, 100);
        Send(0xB0, 64, 127);
        Send(0x80, 60, 0);
        synth.noteFlags[Play][30] = 1;  // a mouse key
        synth.voices[5].stage = Release;  // a voice fading already keeps its release
        synth.voices[5].stageEnd = 1234;
        synth.sampleClock = 8000;
        EXPECT_TRUE(Send(0xBC, controller, 0).repaintKeys);
        EXPECT_EQ(synth.voices[0].stage, Release);
        EXPECT_EQ(synth.voices[0].stageEnd, 8000 + synth.releaseTime);
        EXPECT_EQ(synth.voices[15].stage, Release);
        // Restarting a release already under way would move its end to 8000 + releaseTime.
        EXPECT_EQ(synth.voices[5].stageEnd, 1234);
        for (int n = 0; n < NoteCount; ++n) {
            EXPECT_EQ(synth.noteFlags[Play][n], 0);
            EXPECT_EQ(midiInput.heldReleases[n], 0);
        }
        // The pedal is still down: a new note waits for it, and its lift releases only that.
        Send(0x90, 70, 100);
        Send(0x80, 70, 0);
        EXPECT_EQ(synth.voices[14].stage, Attack);
        Send(0xB0, 64, 0);
        EXPECT_EQ(synth.voices[14].stage, Release);
    }
}

// Channels 1 to 3 each set the waveform of their own row. The other channels are ignored, although
// their notes play on the Play row. Program 5 is the last one accepted; 6 is ignored and not
// clamped.
TEST_F(MidiInput, ProgramChangesPickTheWaveformOfTheirChannelsList)
{
    const struct {
        uint8_t status;
        uint8_t program;
        int row;  // -1: ignored
        int32_t list;
    } cases[] = {
        {0xC0, 0, Play, VoiceWaveformListId},          {0xC0, 3, Play, VoiceWaveformListId},
        {0xC0, 5, Play, VoiceWaveformListId},          {0xC1, 1, FrequencyModulation, FmWaveformListId},
        {0xC2, 4, AmplitudeModulation, AmWaveformListId}, {0xC0, 6, -1, 0},
        {0xC0, 127, -1, 0},                            {0xC3, 2, -1, 0},
        {0xCF, 2, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + " program " + std::to_string(c.program));
        SetUp();
        // Starting from 2 makes program 0 visible as a change.
        synth.waveform[Play] = synth.waveform[FrequencyModulation] = synth.waveform[AmplitudeModulation] = 2;
        SynthState expected = synth;
        // Only the addressed row may differ from the preset state; the other two must keep their
        // 2.
        if (c.row >= 0)
            expected.waveform[c.row] = c.program;
        const MidiEffect effect = Send(c.status, c.program);
        EXPECT_TRUE(SameState(synth, expected));
        EXPECT_EQ(effect.listId, c.list);
        if (c.row >= 0) {
            EXPECT_EQ(effect.listItem, c.program);
        }
    }
}

// A value v maps to minimum + v * (maximum - minimum) / 127, rounded to the nearest position. For
// a range of 0 to 2400, 64 gives 1209.4 and so 1209; for 1 to 99, 1 gives 1.77 and so 2.
TEST_F(MidiInput, ControllersMoveTheirTrackbarsAsADragWould)
{
    const struct {
        uint8_t controller;
        int32_t id;
        int32_t positions[4];  // at values 0, 1, 64, 127
    } cases[] = {
        {1, FmDepthId, {0, 19, 1209, 2400}},        {2, AmDepthId, {0, 1, 50, 100}},
        {7, VoiceLevelId, {0, 1, 50, 100}},         {70, SustainLevelId, {0, 1, 50, 100}},
        {71, OverdriveId, {0, 8, 504, 1000}},       {72, ReleaseTimeId, {0, 1, 50, 100}},
        {73, AttackTimeId, {0, 1, 50, 100}},        {74, SquareDutyId, {1, 2, 50, 99}},
        {74, TriangleApexId, {1, 2, 50, 99}},       {75, DecayTimeId, {0, 1, 50, 100}},
    };
    const uint8_t values[] = {0, 1, 64, 127};
    for (const auto& c : cases) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE("CC" + std::to_string(c.controller) + " value " + std::to_string(values[k]));
            SetUp();
            SynthState expected = synth;
            const SynthState saved = synth;
            // The expected state comes from the mapping a drag uses, applied to synth itself. The
            // saved state is then put back, so the message starts from the same point.
            SetTrackbarParameter(c.id, c.positions[k]);
            // Controller 74 drives the square duty and the triangle apex together. The table lists
            // it once for each, so the other parameter has to be set here too.
            if (c.controller == 74)
                SetTrackbarParameter(c.id == SquareDutyId ? TriangleApexId : SquareDutyId, c.positions[k]);
            expected = synth;
            synth = saved;
            const MidiEffect effect = Send(0xB3, c.controller, values[k]);
            EXPECT_TRUE(SameState(synth, expected));
            bool moved = false;
            for (int t = 0; t < effect.thumbCount; ++t) {
                // Thumbs are looked up by id, so the order in which the effect lists the two of
                // controller 74 does not matter.
                if (effect.thumbIds[t] == c.id) {
                    moved = true;
                    EXPECT_EQ(effect.thumbPositions[t], c.positions[k]);
                }
            }
            EXPECT_TRUE(moved);
            EXPECT_EQ(effect.thumbCount, c.controller == 74 ? 2 : 1);
        }
    }
    // The sound follows: CC1 at 127 is 24 semitones of FM depth, CC73 at 127 a one-second attack.
    Send(0xB0, 1, 127);
    Send(0xB0, 73, 127);
    EXPECT_EQ(synth.fmDepth, 24.0);
    EXPECT_EQ(synth.attackTime, 192000);
}

// The low seven bits come first: high * 128 + low, less the centre 8192, divided by 4096. So 0x00,
// 0x60 is 12288, which gives exactly 1.0. Nothing is reset between the cases, so each bend must
// replace the one before and not add to it.
TEST_F(MidiInput, PitchBendIsTwoSemitonesEitherWayAndNothingAtTheCentre)
{
    const struct {
        uint8_t low;
        uint8_t high;
        double bend;
    } cases[] = {
        {0x00, 0x40, 0.0}, {0x00, 0x00, -2.0}, {0x7F, 0x7F, 8191.0 / 4096}, {0x00, 0x60, 1.0}, {0x01, 0x40, 1.0 / 4096},
    };
    for (const auto& c : cases) {
        Send(0xE7, c.low, c.high);
        EXPECT_EQ(synth.pitchBend, c.bend);
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so a negative zero at the centre needs its own
        // check.
        EXPECT_FALSE(std::signbit(synth.pitchBend) && c.bend == 0.0);
    }
}

// A sounding note and a pressed pedal come first, so that a message wrongly accepted has something
// to change. The table covers kinds of status the rule does not use, first bytes below 0x80, data
// bytes of 0x80 and above, and controllers without a trackbar.
TEST_F(MidiInput, EverythingElseIsIgnored)
{
    Send(0x90, 60, 100);
    Send(0xB0, 64, 127);
    const uint8_t messages[][3] = {
        {0xA0, 60, 10},  {0xD0, 30, 0},  {0xF0, 0x7E, 0x7F}, {0xF8, 0, 0},   {0xFF, 0xFF, 0xFF},
        {0x45, 60, 100}, {0x00, 0, 0},   {0x90, 0x80, 100},  {0x90, 60, 0x80}, {0x80, 0xFF, 0},
        {0xB0, 64, 0x80}, {0xB0, 0x81, 0}, {0xC0, 0x81, 0},  {0xE0, 0x00, 0x80}, {0xB0, 10, 100},
        {0xB0, 0, 0},    {0xB0, 121, 0}, {0xB0, 127, 127},
    };
    const SynthState before = synth;
    for (const auto& m : messages) {
        SCOPED_TRACE(std::to_string(m[0]) + " " + std::to_string(m[1]) + " " + std::to_string(m[2]));
        const MidiEffect effect = Send(m[0], m[1], m[2]);
        EXPECT_FALSE(effect.repaintKeys);
        EXPECT_EQ(effect.thumbCount, 0);
        EXPECT_EQ(effect.listId, 0);
        EXPECT_TRUE(SameState(synth, before));
        // SameState does not see the pedal. Had the value 0x80 or controller 121 been taken as a
        // lift, it would show here.
        EXPECT_EQ(midiInput.pedalDown, 1);
    }
}

}  // namespace
