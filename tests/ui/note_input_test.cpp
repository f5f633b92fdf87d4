// The note rules of the computer keyboard and the mouse, without a window: the key map by
// virtual-key code, auto-repeat, the choice of slots, the 16-note limit, the release of the right
// voice, the mouse voice, the lit keys and the answer "repaint or not".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/synth_state.h"
#include "tests/ui/key_centre.h"
#include "ui/key_geometry.h"
#include "ui/midi_rule.h"
#include "ui/note_input.h"

namespace {

class NoteInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        synth = SynthState{};
        ResetMidiInput();
        BuildKeyMap();
        BuildKeyboardGeometry();
    }
};

// One expected pairing of a virtual-key code with the note it plays.
struct MappedKey {
    int code;
    int note;
};

// Four octaves on the rows of a JIS keyboard by virtual-key code, bottom row first.
const MappedKey mappedKeys[] = {
    {0x5A, 36}, {0x58, 37}, {0x43, 38}, {0x56, 39}, {0x42, 40}, {0x4E, 41}, {0x4D, 42}, {0xBC, 43},
    {0xBE, 44}, {0xBF, 45}, {0xE2, 46}, {0x10, 47},
    {0x41, 48}, {0x53, 49}, {0x44, 50}, {0x46, 51}, {0x47, 52}, {0x48, 53}, {0x4A, 54}, {0x4B, 55},
    {0x4C, 56}, {0xBB, 57}, {0xBA, 58}, {0xDD, 59},
    {0x51, 60}, {0x57, 61}, {0x45, 62}, {0x52, 63}, {0x54, 64}, {0x59, 65}, {0x55, 66}, {0x49, 67},
    {0x4F, 68}, {0x50, 69}, {0xC0, 70}, {0xDB, 71},
    {0x31, 72}, {0x32, 73}, {0x33, 74}, {0x34, 75}, {0x35, 76}, {0x36, 77}, {0x37, 78}, {0x38, 79},
    {0x39, 80}, {0x30, 81}, {0xBD, 82}, {0xDE, 83}, {0xDC, 84},
};

// Keys used by name in the tests: Z, X and C play 36, 37 and 38, and Q plays 60.
constexpr int KeyZ = 0x5A;
constexpr int KeyX = 0x58;
constexpr int KeyC = 0x43;
constexpr int KeyQ = 0x51;

// Returns -1 for a code without a note, which cannot be mistaken for one of the mapped notes.
int NoteOfCode(int code)
{
    for (const MappedKey& key : mappedKeys) {
        if (key.code == code)
            return key.note;
    }
    return -1;
}

// A first key-down, not an auto-repeat. The result tells whether the keyboard needs repainting.
bool Down(int code)
{
    return PlayKey(code, true, false);
}

bool Up(int code)
{
    return PlayKey(code, false, false);
}

// Every field the note rules may write, compared field by field.
bool SameState(const SynthState& a, const SynthState& b)
{
    // The voices are compared member by member because a struct may contain padding, whose bytes
    // could differ between equal voices.
    for (int s = 0; s < VoiceCount; ++s) {
        const Voice& x = a.voices[s];
        const Voice& y = b.voices[s];
        if (x.note != y.note || x.stage != y.stage || x.stageEnd != y.stageEnd || x.level != y.level)
            return false;
    }
    // The clock is not part of the comparison, so tests may move it freely between copies.
    return std::memcmp(a.noteFlags, b.noteFlags, sizeof a.noteFlags) == 0 && a.nextVoice == b.nextVoice &&
           a.activeVoices == b.activeVoices && a.soundActive == b.soundActive &&
           a.mouseVoiceHeld == b.mouseVoiceHeld;
}

// Starts each key from fresh state and builds the complete expected state beside it, so that a
// write to any other compared field is noticed too.
TEST_F(NoteInput, EveryMappedKeyPlaysItsNoteAndReleasesIt)
{
    for (const MappedKey& key : mappedKeys) {
        SCOPED_TRACE("virtual key " + std::to_string(key.code));
        synth = SynthState{};
        synth.sampleClock = 123456;
        SynthState expected = synth;
        expected.soundActive = 1;
        // A stage is stored by its end time: the clock at the key-down plus the attack time.
        expected.voices[0] = Voice{key.note, Attack, 123456 + synth.attackTime, 0.0};
        expected.activeVoices = 1;
        // Slot 0 is now taken, and the search for the next slot starts from the top, at 15.
        expected.nextVoice = 15;
        expected.noteFlags[Play][key.note] = 1;
        EXPECT_TRUE(Down(key.code));
        ASSERT_TRUE(SameState(synth, expected));

        // The envelope, not the key-up, counts the voice off again.
        synth.sampleClock = 200000;
        // Only the stage, its end and the lit key change; expected keeps activeVoices at 1.
        expected.voices[0].stage = Release;
        expected.voices[0].stageEnd = 200000 + synth.releaseTime;
        expected.noteFlags[Play][key.note] = 0;
        EXPECT_TRUE(Up(key.code));
        ASSERT_TRUE(SameState(synth, expected));
    }
}

TEST_F(NoteInput, EveryOtherCodeOnlySwitchesTheSoundOn)
{
    // The range goes below zero and past 16 bits on purpose. Code 0x1005A, for example, has the
    // same low bits as Z and would play a note if it were cut short, and a code used as an index
    // unchecked would leave the table.
    for (int code = -2; code < 0x10100; ++code) {
        if (NoteOfCode(code) >= 0)
            continue;
        SCOPED_TRACE("code " + std::to_string(code));
        // Switched off in each round, so that the key-down has to switch it on again.
        synth.soundActive = 0;
        SynthState before = synth;
        EXPECT_FALSE(Down(code));
        EXPECT_EQ(synth.soundActive, 1);
        before.soundActive = 1;
        EXPECT_FALSE(Up(code));
        ASSERT_TRUE(SameState(synth, before));
    }
}

// The third argument of PlayKey marks a repeat. A held key sends many of them, and each would
// start the note again if it were not filtered.
TEST_F(NoteInput, AutoRepeatOnlySwitchesTheSoundOn)
{
    EXPECT_TRUE(Down(KeyQ));
    // Turned off so that the effect of the repeat on it can be seen.
    synth.soundActive = 0;
    SynthState before = synth;
    before.soundActive = 1;
    EXPECT_FALSE(PlayKey(KeyQ, true, true));
    EXPECT_FALSE(PlayKey(KeyQ, true, true));
    EXPECT_TRUE(SameState(synth, before));
    // A release marked as repeated is filtered the same way: the voice keeps sounding.
    EXPECT_FALSE(PlayKey(KeyQ, false, true));
    EXPECT_TRUE(SameState(synth, before));
}

TEST_F(NoteInput, NotesTakeSlotZeroThenTheHighestIdleSlot)
{
    Down(KeyZ);
    Down(KeyX);
    Down(KeyC);
    EXPECT_EQ(synth.voices[0].note, 36);
    EXPECT_EQ(synth.voices[15].note, 37);
    EXPECT_EQ(synth.voices[14].note, 38);
    // The slot for the next note is chosen in advance, at the end of each accepted key-down: 0,
    // then 15, 14 and now 13.
    EXPECT_EQ(synth.nextVoice, 13);
    EXPECT_EQ(synth.activeVoices, 3);

    // A slot gone idle in between is taken only after the next accepted key-down.
    synth.voices[15].stage = Idle;
    Down(KeyQ);
    EXPECT_EQ(synth.voices[13].note, 60);
    // Q went to the slot already chosen; the search after it starts at the top again and finds 15
    // idle.
    EXPECT_EQ(synth.nextVoice, 15);
}

TEST_F(NoteInput, WithNoIdleSlotTheNextNoteTakesTheSameSlotAgain)
{
    // Fills all slots without touching activeVoices, which stays 0, so the note limit does not
    // interfere.
    for (Voice& voice : synth.voices)
        voice = Voice{9, Sustain, 0, 0.0};
    synth.nextVoice = 6;
    Down(KeyZ);
    EXPECT_EQ(synth.voices[6].note, 36);
    // The search found nothing idle and left nextVoice as it was, so X replaces Z in the same
    // slot.
    EXPECT_EQ(synth.nextVoice, 6);
    Down(KeyX);
    EXPECT_EQ(synth.voices[6].note, 37);
    EXPECT_EQ(synth.activeVoices, 2);
}

TEST_F(NoteInput, TheSeventeenthCountedNoteIsDropped)
{
    // Plays notes 36 to 51. No rendering takes place, so none of them is counted off.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(Down(mappedKeys[i].code));
    EXPECT_EQ(synth.activeVoices, 16);
    SynthState before = synth;
    // The code with index 20 plays note 56, which is not among the sixteen. The dropped key-down
    // changes no state and asks for no repaint.
    EXPECT_FALSE(Down(mappedKeys[20].code));
    EXPECT_TRUE(SameState(synth, before));
    EXPECT_FALSE(Up(mappedKeys[20].code)) << "its key-up finds no voice of its note";
    EXPECT_TRUE(SameState(synth, before));
}

TEST_F(NoteInput, BelowTheCountTheNoteTakesSlotNextVoiceWhateverItHolds)
{
    // Mouse and score releases have taken the counter below zero while all slots sound.
    for (int s = 0; s < VoiceCount; ++s)
        synth.voices[s] = Voice{20 + s, Sustain, 0, 0.0};
    // The limit looks at the counter alone, not at the slots: -3 is below 16, so the note is
    // accepted and replaces the sounding voice in slot 9.
    synth.activeVoices = -3;
    synth.nextVoice = 9;
    EXPECT_TRUE(Down(KeyQ));
    EXPECT_EQ(synth.voices[9].note, 60);
    EXPECT_EQ(synth.voices[9].stage, Attack);
    EXPECT_EQ(synth.activeVoices, -2);
}

// Voices are searched in ascending slot order, and those that are idle or already in release are
// passed over. In the first case slot 1 is releasing, so slot 3 is the one released.
TEST_F(NoteInput, KeyUpReleasesOnlyTheFirstSoundingVoiceOfItsNote)
{
    struct Case {
        EnvelopeStage stages[3];  // of slots 1, 3 and 7, all playing note 60
        int released;             // the slot the key-up puts into Release, or -1
    };
    const Case cases[] = {
        {{Release, Sustain, Decay}, 3},
        {{Attack, Sustain, Decay}, 1},
        {{Idle, Release, Decay}, 7},
        {{Idle, Release, Release}, -1},
        {{Idle, Idle, Idle}, -1},
    };
    const int slots[3] = {1, 3, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE("released " + std::to_string(c.released));
        synth = SynthState{};
        synth.sampleClock = 5000;
        // The end time 99 differs from the 5000 plus release time that a key-up would set, so a
        // wrongly restarted release is noticed.
        for (int i = 0; i < 3; ++i)
            synth.voices[slots[i]] = Voice{60, c.stages[i], 99, 0.0};
        synth.noteFlags[Play][60] = 1;
        SynthState before = synth;
        // The answer is true only if a voice was released. Without one the key also stays lit, as
        // the unchanged copy requires.
        EXPECT_EQ(Up(KeyQ), c.released >= 0);
        if (c.released >= 0) {
            before.voices[c.released].stage = Release;
            before.voices[c.released].stageEnd = 5000 + synth.releaseTime;
            before.noteFlags[Play][60] = 0;
        }
        EXPECT_TRUE(SameState(synth, before)) << "only that voice and the lit key change";
    }
}

// The key-up looks for a voice by its note. X has overwritten the only voice of note 36, so none
// is found, and the flag is cleared only together with a release.
TEST_F(NoteInput, KeyUpOfAnOverwrittenNoteLeavesItsKeyLit)
{
    Down(KeyZ);  // slot 0
    // Set back by hand to make X take the slot that Z is using.
    synth.nextVoice = 0;
    Down(KeyX);
    EXPECT_EQ(synth.voices[0].note, 37);
    EXPECT_FALSE(Up(KeyZ));
    EXPECT_EQ(synth.noteFlags[Play][36], 1);
    EXPECT_EQ(synth.voices[0].stage, Attack);
}

// A key-up, of the computer keyboard or of MIDI, while the score plays the same note: the voice
// the key started ends and the score's sounds on. Only where the key's voice is gone by then does
// the key-up take the first sounding voice of the note, which may be the score's.
TEST_F(NoteInput, AKeyUpEndsItsOwnVoiceWhileTheScorePlaysTheSameNote)
{
    enum Source { ComputerKey, Midi, MidiUnderThePedal };
    enum Meanwhile { Nothing, TakenOver, Released };
    struct Case {
        const char* name;
        Source source;
        int scoreSlot;        // the score's track, playing note 60 from before the press
        int keySlot;          // nextVoice at the press
        Meanwhile meanwhile;  // what the score's track of the key's slot does before the key-up
        int released;         // the slot the key-up puts into Release
    };
    const Case cases[] = {
        {"computer key, score in a lower slot", ComputerKey, 0, 15, Nothing, 15},
        {"computer key, score in a higher slot", ComputerKey, 9, 3, Nothing, 3},
        {"MIDI, score in a lower slot", Midi, 2, 12, Nothing, 12},
        {"MIDI under the pedal, score in a lower slot", MidiUnderThePedal, 0, 15, Nothing, 15},
        {"computer key, its slot taken by another note", ComputerKey, 0, 15, TakenOver, 0},
        {"computer key, its voice already released", ComputerKey, 4, 5, Released, 4},
        {"MIDI, its slot taken by another note", Midi, 2, 12, TakenOver, 2},
        {"MIDI, its voice already released", Midi, 1, 12, Released, 1},
        {"MIDI under the pedal, its slot taken", MidiUnderThePedal, 0, 15, TakenOver, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        synth.sampleClock = 1000;
        StartVoice(synth.voices[c.scoreSlot], 60);
        synth.nextVoice = c.keySlot;
        synth.sampleClock = 2000;
        if (c.source == MidiUnderThePedal)
            ApplyMidiMessage(0xB0, 64, 127);
        if (c.source == ComputerKey)
            ASSERT_TRUE(Down(KeyQ));
        else
            ASSERT_TRUE(ApplyMidiMessage(0x90, 72, 100).repaintKeys);
        ASSERT_EQ(synth.voices[c.keySlot].note, 60);
        synth.sampleClock = 3000;
        if (c.meanwhile == TakenOver)
            StartVoice(synth.voices[c.keySlot], 62);
        else if (c.meanwhile == Released)
            ReleaseVoice(synth.voices[c.keySlot]);

        synth.sampleClock = 4000;
        SynthState expected = synth;
        expected.voices[c.released].stage = Release;
        expected.voices[c.released].stageEnd = 4000 + synth.releaseTime;
        expected.noteFlags[Play][60] = 0;
        if (c.source == ComputerKey) {
            EXPECT_TRUE(Up(KeyQ));
        } else if (c.source == Midi) {
            EXPECT_TRUE(ApplyMidiMessage(0x80, 72, 0).repaintKeys);
        } else {
            const SynthState before = synth;
            EXPECT_FALSE(ApplyMidiMessage(0x80, 72, 0).repaintKeys);
            EXPECT_TRUE(SameState(synth, before)) << "the release waits for the pedal";
            EXPECT_TRUE(ApplyMidiMessage(0xB0, 64, 0).repaintKeys);
        }
        EXPECT_TRUE(SameState(synth, expected)) << "only that voice and the lit key change";
    }
}

TEST_F(NoteInput, TheComputerKeyAndTwoMidiNotesOfTheScoresPitchEachEndTheirOwn)
{
    StartVoice(synth.voices[0], 60);  // the score's track 0
    synth.nextVoice = 15;
    Down(KeyQ);                        // slot 15
    ApplyMidiMessage(0x90, 72, 100);   // slot 14
    ApplyMidiMessage(0x93, 72, 100);   // slot 13, from channel 4
    ASSERT_EQ(synth.voices[13].note, 60);
    ApplyMidiMessage(0x83, 72, 0);
    EXPECT_EQ(synth.voices[13].stage, Release);
    EXPECT_EQ(synth.voices[14].stage, Attack);
    Up(KeyQ);
    EXPECT_EQ(synth.voices[15].stage, Release);
    EXPECT_EQ(synth.voices[14].stage, Attack);
    ApplyMidiMessage(0x80, 72, 0);
    EXPECT_EQ(synth.voices[14].stage, Release);
    EXPECT_EQ(synth.voices[0].stage, Attack) << "the score's note sounds on to its own end";
    // A note-off more than there were notes finds no voice of its own: the specified rule, which
    // takes the score's.
    EXPECT_TRUE(ApplyMidiMessage(0x80, 72, 0).repaintKeys);
    EXPECT_EQ(synth.voices[0].stage, Release);
}

TEST_F(NoteInput, WhenTheFocusLeavesEveryHeldKeyIsReleasedAsItsKeyUpWould)
{
    Down(KeyZ);  // slot 0
    Down(KeyX);  // slot 15
    Down(KeyC);  // slot 14
    synth.sampleClock = 1000;
    Up(KeyX);
    synth.sampleClock = 5000;
    EXPECT_TRUE(ReleaseHeldKeys());
    for (int slot : {0, 14}) {
        EXPECT_EQ(synth.voices[slot].stage, Release) << "slot " << slot;
        EXPECT_EQ(synth.voices[slot].stageEnd, 5000 + synth.releaseTime) << "slot " << slot;
    }
    EXPECT_EQ(synth.voices[15].stageEnd, 1000 + synth.releaseTime) << "a key already up is left alone";
    for (int note = 0; note < NoteCount; ++note)
        EXPECT_EQ(synth.noteFlags[Play][note], 0) << "note " << note;
    EXPECT_EQ(synth.activeVoices, 3) << "the ends of the releases count the notes off, as after key-ups";

    // Nothing is held any more; the key-ups that come later, and the auto-repeat of a key still
    // down when the focus comes back, change nothing.
    SynthState before = synth;
    EXPECT_FALSE(ReleaseHeldKeys());
    EXPECT_FALSE(Up(KeyZ));
    EXPECT_FALSE(PlayKey(KeyC, true, true));
    EXPECT_FALSE(Up(KeyC));
    EXPECT_TRUE(SameState(synth, before));
}

TEST_F(NoteInput, WhenTheFocusLeavesTheMouseAndTheScoreSoundOn)
{
    constexpr int KeyA = 0x41;          // note 48
    constexpr int KeySemicolon = 0xBB;  // note 57
    synth.nextVoice = 5;
    Down(KeyA);  // slot 5
    synth.voices[2] = Voice{48, Sustain, 0, 0.0};  // the score's voice of the same note, in a lower slot
    synth.voices[3] = Voice{60, Decay, 0, 0.0};
    Down(KeySemicolon);  // slot 15
    ClientPoint a = KeyCentre(Play, 57);
    PressLeftButton(a.x, a.y);  // the mouse voice, note 57 too, in slot 14
    ASSERT_EQ(synth.nextVoice, 14);

    EXPECT_TRUE(ReleaseHeldKeys());
    EXPECT_EQ(synth.voices[5].stage, Release);
    EXPECT_EQ(synth.voices[15].stage, Release);
    EXPECT_EQ(synth.voices[2].stage, Sustain) << "unlike a key-up, the score's voice of the note sounds on";
    EXPECT_EQ(synth.voices[3].stage, Decay);
    EXPECT_EQ(synth.voices[14].stage, Attack);
    EXPECT_EQ(synth.mouseVoiceHeld, 1);
    EXPECT_EQ(synth.noteFlags[Play][48], 0);
    EXPECT_EQ(synth.noteFlags[Play][57], 1) << "the mouse still holds its key";
    EXPECT_TRUE(ReleaseLeftButton(a.x, a.y));
    EXPECT_EQ(synth.voices[14].stage, Release);
}

TEST_F(NoteInput, WhenTheFocusLeavesASlotTakenOverSoundsOnAndTheKeyGoesDark)
{
    Down(KeyZ);  // slot 0
    synth.nextVoice = 0;
    Down(KeyX);  // slot 0 again: Z's voice is gone
    Down(KeyC);  // slot 15
    synth.voices[15] = Voice{72, Sustain, 0, 0.0};  // the score's track 15 took the slot
    // The seventeenth key is dropped, so its note, sounding from the score, is no held key's.
    synth.activeVoices = 16;
    EXPECT_FALSE(Down(KeyQ));
    synth.voices[4] = Voice{60, Sustain, 0, 0.0};

    EXPECT_TRUE(ReleaseHeldKeys());
    EXPECT_EQ(synth.voices[0].note, 37);
    EXPECT_EQ(synth.voices[0].stage, Release) << "X's voice";
    EXPECT_EQ(synth.voices[15].stage, Sustain);
    EXPECT_EQ(synth.voices[4].stage, Sustain);
    for (int note : {36, 37, 38})
        EXPECT_EQ(synth.noteFlags[Play][note], 0) << "note " << note;
}

// The mouse has a single voice, held in slot nextVoice. As the press does not move nextVoice, the
// release finds the voice through it again and does not need the pointer's position.
TEST_F(NoteInput, ALeftPressOnTheTopRowPlaysTheMouseVoiceUntilTheRelease)
{
    // A slot other than the default 0, so that the test shows nextVoice is used.
    synth.nextVoice = 4;
    synth.sampleClock = 1000;
    ClientPoint a = KeyCentre(Play, 57);
    EXPECT_TRUE(LeftButtonLive());
    EXPECT_TRUE(PressLeftButton(a.x, a.y));
    EXPECT_EQ(synth.voices[4].note, 57);
    EXPECT_EQ(synth.voices[4].stage, Attack);
    EXPECT_EQ(synth.voices[4].stageEnd, 1000 + synth.attackTime);
    EXPECT_EQ(synth.mouseVoiceHeld, 1);
    EXPECT_EQ(synth.noteFlags[Play][57], 1);
    EXPECT_EQ(synth.soundActive, 1);
    EXPECT_EQ(synth.nextVoice, 4) << "the mouse does not move nextVoice";
    EXPECT_EQ(synth.activeVoices, 0) << "nor count its note";

    // Dragged across the keyboard and released over another key: only the mouse voice ends.
    ClientPoint b = KeyCentre(Play, 60);
    synth.sampleClock = 3000;
    EXPECT_TRUE(ReleaseLeftButton(b.x, b.y));
    EXPECT_EQ(synth.voices[4].stage, Release);
    EXPECT_EQ(synth.voices[4].stageEnd, 3000 + synth.releaseTime);
    EXPECT_EQ(synth.mouseVoiceHeld, 0);
    EXPECT_EQ(synth.noteFlags[Play][57], 0);
    // The key under the pointer at the release plays no part: the flag that is cleared belongs to
    // the voice's own note, 57.
    EXPECT_EQ(synth.noteFlags[Play][60], 0);
    for (int s = 0; s < VoiceCount; ++s) {
        if (s != 4) {
            EXPECT_EQ(synth.voices[s].stage, Idle);
        }
    }

    // A second release without a held voice over the top row does nothing.
    SynthState before = synth;
    EXPECT_FALSE(ReleaseLeftButton(a.x, a.y));
    EXPECT_TRUE(SameState(synth, before));
}

// The mouse voice is known only as slot nextVoice, and a key-down uses that slot and moves
// nextVoice on. The mouse release then acts on another slot, and the note of the key sounds on.
TEST_F(NoteInput, AComputerKeyTakesOverTheMouseVoice)
{
    ClientPoint a = KeyCentre(Play, 57);
    PressLeftButton(a.x, a.y);  // slot 0
    Down(KeyZ);                 // slot 0 again, note 36
    EXPECT_EQ(synth.voices[0].note, 36);
    EXPECT_EQ(synth.nextVoice, 15);
    EXPECT_TRUE(ReleaseLeftButton(a.x, a.y));  // releases slot 15, idle, and unlights its note
    EXPECT_EQ(synth.voices[15].stage, Release);
    EXPECT_EQ(synth.voices[0].stage, Attack);
    EXPECT_EQ(synth.noteFlags[Play][57], 1) << "the mouse key stays lit";
}

TEST_F(NoteInput, AMouseReleaseOfAScoreNoteTouchesNoFlag)
{
    ClientPoint a = KeyCentre(Play, 57);
    PressLeftButton(a.x, a.y);
    // The note is too high to index noteFlags, so the release must check its range before clearing
    // a flag; otherwise it would write outside the row.
    synth.voices[synth.nextVoice].note = 1188;  // a score note far above the keyboards
    SynthState before = synth;
    EXPECT_TRUE(ReleaseLeftButton(a.x, a.y));
    EXPECT_EQ(synth.voices[synth.nextVoice].stage, Release);
    // The flag of key 57 stays set as well, since the release goes by the voice's note and not by
    // the key pressed.
    EXPECT_EQ(std::memcmp(synth.noteFlags, before.noteFlags, sizeof synth.noteFlags), 0);
}

// Unlike on the top row, the release goes by the key under the pointer, not by the one that was
// pressed.
TEST_F(NoteInput, TheLeftButtonLightsModulatorKeysWhileHeld)
{
    for (int row : {FrequencyModulation, AmplitudeModulation}) {
        SCOPED_TRACE("row " + std::to_string(row));
        synth = SynthState{};
        ClientPoint a = KeyCentre(row, 40);
        ClientPoint b = KeyCentre(row, 41);
        EXPECT_TRUE(PressLeftButton(a.x, a.y));
        EXPECT_EQ(synth.noteFlags[row][40], 1);
        EXPECT_EQ(synth.soundActive, 1);
        // Modulator keys only set a flag; they start no voice, so there is no mouse voice to
        // release later.
        EXPECT_EQ(synth.mouseVoiceHeld, 0);
        EXPECT_EQ(synth.voices[0].stage, Idle);

        // Released over the same key: dark again.
        EXPECT_TRUE(ReleaseLeftButton(a.x, a.y));
        EXPECT_EQ(synth.noteFlags[row][40], 0);

        // Dragged to another key: that one goes dark, the first stays lit.
        PressLeftButton(a.x, a.y);
        // Lit by hand, so that its going dark at the release can be seen.
        synth.noteFlags[row][41] = 1;
        EXPECT_TRUE(ReleaseLeftButton(b.x, b.y));
        EXPECT_EQ(synth.noteFlags[row][40], 1);
        EXPECT_EQ(synth.noteFlags[row][41], 0);

        // Dragged off the keys: the key stays lit and nothing needs painting.
        EXPECT_FALSE(ReleaseLeftButton(10, 10));
        EXPECT_EQ(synth.noteFlags[row][40], 1);
    }
}

TEST_F(NoteInput, APressOffTheKeysChangesNothing)
{
    // The first point lies in the strip between two rows, since the keys of the second row begin
    // at y 420. The points with x 10 and -5 are left of the first white key, which begins at 50.
    for (ClientPoint p : {ClientPoint{100, 415}, ClientPoint{10, 10}, ClientPoint{-5, 400}, ClientPoint{883, 500}}) {
        SynthState before = synth;
        EXPECT_FALSE(PressLeftButton(p.x, p.y));
        EXPECT_FALSE(PressRightButton(p.x, p.y));
        // This includes soundActive: a press beside the keys does not switch the sound on,
        // although an unmapped computer key does.
        EXPECT_TRUE(SameState(synth, before));
    }
}

// One press lights a modulator key and the next one darkens it, with no part for the button's
// release. On the top row the press is ignored, as notes there belong to the left button.
TEST_F(NoteInput, TheRightButtonTogglesModulatorKeysOnly)
{
    ClientPoint top = KeyCentre(Play, 50);
    ClientPoint fm = KeyCentre(FrequencyModulation, 50);
    ClientPoint am = KeyCentre(AmplitudeModulation, 51);
    SynthState before = synth;
    EXPECT_FALSE(PressRightButton(top.x, top.y));
    EXPECT_TRUE(SameState(synth, before));

    EXPECT_TRUE(PressRightButton(fm.x, fm.y));
    EXPECT_TRUE(PressRightButton(am.x, am.y));
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][50], 1);
    EXPECT_EQ(synth.noteFlags[AmplitudeModulation][51], 1);
    EXPECT_TRUE(PressRightButton(am.x, am.y));
    EXPECT_EQ(synth.noteFlags[AmplitudeModulation][51], 0);
    EXPECT_EQ(synth.soundActive, 0) << "the right button never switches the sound on";
}

TEST_F(NoteInput, WhileAScorePlaysTheLeftButtonDoesNothing)
{
    synth.sequencerRunning = 1;
    EXPECT_FALSE(LeftButtonLive());
    ClientPoint top = KeyCentre(Play, 57);
    ClientPoint fm = KeyCentre(FrequencyModulation, 57);
    // A lit modulator key and a held mouse voice give the release something to undo, so the
    // unchanged state below shows that it was really ignored.
    synth.noteFlags[FrequencyModulation][57] = 1;
    synth.mouseVoiceHeld = 1;
    SynthState before = synth;
    EXPECT_FALSE(PressLeftButton(top.x, top.y));
    EXPECT_FALSE(ReleaseLeftButton(fm.x, fm.y));
    EXPECT_TRUE(SameState(synth, before));
    // The right button still toggles.
    EXPECT_TRUE(PressRightButton(fm.x, fm.y));
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][57], 0);
}

// The keyboards as a paint draws them, rasterised as a Windows Rectangle call fills and outlines
// a rectangle: every key shows its own colour at its centre, a lit one the other colour, and the
// black keys lie over the white ones.
TEST_F(NoteInput, APaintShowsEveryKeyAndTheLitOnesInTheOtherColour)
{
    const KeyHit lit[] = {{Play, 60}, {Play, 61}, {FrequencyModulation, 9}, {AmplitudeModulation, 96},
                          {AmplitudeModulation, 94}};
    for (const KeyHit& key : lit)
        synth.noteFlags[key.row][key.note] = 1;
    static PaintedKey keys[PaintedKeyCount];
    PaintContent(synth.noteFlags, keys);

    constexpr int Width = 920, Height = 580;
    static uint32_t pixels[Height][Width];
    for (auto& line : pixels) {
        for (uint32_t& pixel : line)
            pixel = 0x123456;  // neither colour of a key
    }
    for (const PaintedKey& key : keys) {
        ASSERT_TRUE(key.rect.left >= 0 && key.rect.right <= Width && key.rect.top >= 0 && key.rect.bottom <= Height);
        for (int y = key.rect.top; y < key.rect.bottom; ++y) {
            for (int x = key.rect.left; x < key.rect.right; ++x) {
                const bool edge = x == key.rect.left || x == key.rect.right - 1 || y == key.rect.top ||
                                  y == key.rect.bottom - 1;
                pixels[y][x] = edge ? KeyBorderColour : keyFillColours[key.fill];
            }
        }
    }
    for (int row = 0; row < RowCount; ++row) {
        for (int note = LowestKey; note <= HighestKey; ++note) {
            const int inOctave = note % 12;
            const bool black = inOctave == 1 || inOctave == 3 || inOctave == 6 || inOctave == 8 || inOctave == 10;
            const bool shownBlack = black != (synth.noteFlags[row][note] != 0);
            const ClientPoint centre = KeyCentre(row, note);
            EXPECT_EQ(pixels[centre.y][centre.x], shownBlack ? 0x000000u : 0xFFFFFFu) << "row " << row << " note " << note;
        }
    }
}

// The key-code label: the code while the key is down, blanks once it is up.
TEST(KeyCodeLabel, ShowsTheCodeInHexWhileDownAndBlanksOnceUp)
{
    const struct {
        unsigned long long virtualKey;
        bool isDown;
        const char* text;
    } cases[] = {
        {0x41, true, "41"}, {0x05, true, "05"}, {0x00, true, "00"}, {0xDC, true, "DC"},
        {0x1FF, true, "1FF"}, {0x41, false, "   "}, {0x00, false, "   "},
    };
    for (const auto& c : cases) {
        char text[KeyCodeLabelSize];
        KeyCodeLabelText(c.virtualKey, c.isDown, text);
        EXPECT_STREQ(text, c.text) << std::hex << c.virtualKey << (c.isDown ? " down" : " up");
    }
}

}  // namespace
