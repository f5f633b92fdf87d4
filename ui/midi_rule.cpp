/*
 * Turns one short MIDI message into changes on the synth state and a small report of what a front
 * end must redraw. ApplyMidiMessage checks the bytes, splits the status into kind and channel, and
 * hands the rest to one handler per kind; the handlers write the state directly and fill in
 * MidiEffect. Notes go through the computer keyboard's press and release rules, while two per-note
 * records in MidiInputState remember which voice slots MIDI started and how many releases the
 * sustain pedal is holding back. A note-off, a lifted pedal and an all-notes-off must keep both
 * records in step with the voices.
 */
#include "ui/midi_rule.h"

#include "app/control_ids.h"
#include "ui/trackbars.h"
#include "ui/note_input.h"

// Controller looks at the first trackbarCount ids only, so the 0 in a one-trackbar row is never
// used. A row can hold two ids at most, which is also the room MidiEffect has for thumbs.
const MidiController midiControllers[MidiControllerCount] = {
    {1, 1, {FmDepthId, 0}},
    {2, 1, {AmDepthId, 0}},
    {7, 1, {VoiceLevelId, 0}},
    {70, 1, {SustainLevelId, 0}},
    {71, 1, {OverdriveId, 0}},
    {72, 1, {ReleaseTimeId, 0}},
    {73, 1, {AttackTimeId, 0}},
    {74, 2, {SquareDutyId, TriangleApexId}},
    {75, 1, {DecayTimeId, 0}},
};

namespace {

constexpr uint8_t NoteOff = 0x80;
constexpr uint8_t NoteOn = 0x90;
constexpr uint8_t ControlChange = 0xB0;
constexpr uint8_t ProgramChange = 0xC0;
constexpr uint8_t PitchBend = 0xE0;

// The middle of the 14-bit bend range, 0 to 16383.
constexpr int32_t PitchBendCentre = 8192;
constexpr int32_t PedalDownValue = 64;

// The channels, counted from 0, that play the FM and the AM keyboard; every other plays notes.
constexpr int FmChannel = 1;
constexpr int AmChannel = 2;

// The keyboard row whose waveform a program change on a channel sets: channel 1 the voices', 2
// the FM keys', 3 the AM keys'; -1 for the other channels.
int ProgramRow(int channel)
{
    switch (channel) {
    case 0: return Play;
    case FmChannel: return FrequencyModulation;
    case AmChannel: return AmplitudeModulation;
    default: return -1;
    }
}

// Expects a row that ProgramRow accepted: anything but the first two rows gets the AM list, even
// -1.
int32_t ListOfRow(int row)
{
    switch (row) {
    case Play: return VoiceWaveformListId;
    case FrequencyModulation: return FmWaveformListId;
    default: return AmWaveformListId;
    }
}

// How many voices sound the note and are not yet released.
int32_t HeldVoices(SynthState& synth, int32_t note)
{
    int32_t count = 0;
    for (int32_t slot = 0; slot < VoiceCount; ++slot) {
        if (PlaysNote(synth, slot, note))
            ++count;
    }
    return count;
}

// Returns false when PressKeyboardNote refuses the note at its limit of held notes; nothing is
// recorded then. The gain can only be set after the press, which tells the slot. The slot is also
// marked in the note's bit mask, 32 bits wide, so slot numbers must stay below 32.
bool PlayNoteOn(SynthState& synth, MidiInputState& midiInput, int32_t note, uint8_t velocity)
{
    synth.soundActive = 1;
    const int32_t slot = PressKeyboardNote(synth, note);
    if (slot < 0)
        return false;
    synth.voiceGain[slot] = velocity / 127.0;
    midiInput.heldSlots[note] |= 1u << slot;
    return true;
}

// One release of the note: the lowest slot of its own that still sounds it, the slots that no
// longer do forgotten on the way; where none is left, the first sounding voice of the note.
bool ReleaseMidiNote(SynthState& synth, MidiInputState& midiInput, int32_t note)
{
    // A bit goes stale when its voice was released or given another note by other means. The loop
    // runs through every slot, even after finding one, so that all stale bits are cleared.
    uint32_t& slots = midiInput.heldSlots[note];
    int32_t own = -1;
    for (int32_t slot = 0; slot < VoiceCount; ++slot) {
        const uint32_t bit = 1u << slot;
        if ((slots & bit) == 0)
            continue;
        if (!PlaysNote(synth, slot, note))
            slots &= ~bit;
        else if (own < 0)
            own = slot;
    }
    if (own >= 0)
        slots &= ~(1u << own);
    // With own at -1, ReleaseKeyboardNote searches for a sounding voice of the note itself.
    return ReleaseKeyboardNote(synth, note, own);
}

// With the pedal down a release is only counted, and the count never passes the voices sounding
// the note: struck twice, it stores at most 2 releases, and a third note-off adds nothing.
bool PlayNoteOff(SynthState& synth, MidiInputState& midiInput, int32_t note)
{
    if (midiInput.pedalDown != 0) {
        // The release waits for the pedal; a note struck again waits as often as it sounds.
        if (midiInput.heldReleases[note] < HeldVoices(synth, note))
            midiInput.heldReleases[note] += 1;
        return false;
    }
    return ReleaseMidiNote(synth, midiInput, note);
}

bool LiftPedal(SynthState& synth, MidiInputState& midiInput)
{
    bool repaint = false;
    for (int32_t note = 0; note < NoteCount; ++note) {
        // The release stands left of the || on purpose: the other way round, the first true result
        // would skip the remaining releases while their counts still ran down.
        for (; midiInput.heldReleases[note] > 0; midiInput.heldReleases[note] -= 1)
            repaint = ReleaseMidiNote(synth, midiInput, note) || repaint;
    }
    midiInput.pedalDown = 0;
    return repaint;
}

// Clears the waiting releases and slot marks along with the voices, so a later pedal lift or
// note-off finds no leftovers. The pedal state itself stays: if it is down, later note-offs still
// wait.
bool AllNotesOff(SynthState& synth, MidiInputState& midiInput)
{
    for (Voice& voice : synth.voices) {
        if (voice.stage != Idle && voice.stage != Release)
            ReleaseVoice(synth, voice);
    }
    for (int32_t note = 0; note < NoteCount; ++note) {
        synth.noteFlags[Play][note] = 0;
        midiInput.heldReleases[note] = 0;
        midiInput.heldSlots[note] = 0;
    }
    return true;
}

// Answers true only on a real change, so a repeated note-on asks for no repaint.
bool SwitchModulatorKey(SynthState& synth, int row, int32_t note, bool on)
{
    int32_t& flag = synth.noteFlags[row][note];
    const int32_t value = on ? 1 : 0;
    if (flag == value)
        return false;
    flag = value;
    return true;
}

void Note(SynthState& synth, MidiInputState& midiInput, MidiEffect& effect, int channel, uint8_t midiNote,
          uint8_t velocity, bool on)
{
    // The range check comes before the note is used as an index; 21 to 108 become 9 to 96.
    if (midiNote < LowestMidiNote || midiNote > HighestMidiNote)
        return;
    const int32_t note = midiNote - 12;
    if (channel == FmChannel || channel == AmChannel) {
        const int row = channel == FmChannel ? FrequencyModulation : AmplitudeModulation;
        effect.repaintKeys = SwitchModulatorKey(synth, row, note, on);
        return;
    }
    effect.repaintKeys = on ? PlayNoteOn(synth, midiInput, note, velocity) : PlayNoteOff(synth, midiInput, note);
}

void Controller(SynthState& synth, MidiInputState& midiInput, MidiEffect& effect, uint8_t controller, uint8_t value)
{
    // Low values count only while the pedal is down, so a run of them lifts it once.
    if (controller == SustainPedalController) {
        if (value >= PedalDownValue)
            midiInput.pedalDown = 1;
        else if (midiInput.pedalDown != 0)
            effect.repaintKeys = LiftPedal(synth, midiInput);
        return;
    }
    if (controller == AllSoundOffController || controller == AllNotesOffController) {
        effect.repaintKeys = AllNotesOff(synth, midiInput);
        return;
    }
    for (const MidiController& entry : midiControllers) {
        if (entry.controller != controller)
            continue;
        for (int32_t k = 0; k < entry.trackbarCount; ++k) {
            const int32_t id = entry.trackbarIds[k];
            const int32_t position = ControllerPosition(id, value);
            SetTrackbarParameter(synth, id, position);
            effect.thumbIds[effect.thumbCount] = id;
            effect.thumbPositions[effect.thumbCount] = position;
            effect.thumbCount += 1;
        }
        return;
    }
}

void Program(SynthState& synth, MidiEffect& effect, int channel, uint8_t program)
{
    const int row = ProgramRow(channel);
    // Refused programs leave listId at 0, which tells the front end that no list changed.
    if (row < 0 || program > Noise)
        return;
    synth.waveform[row] = program;
    effect.listId = ListOfRow(row);
    effect.listItem = program;
}

void Bend(SynthState& synth, uint8_t low, uint8_t high)
{
    // The first data byte carries the low seven bits. Bytes 0 and 64 give 8192, no bend; 0 and 0
    // give -2 semitones; 127 and 127 give just under +2.
    const int32_t value = low | (high << 7);
    synth.pitchBend = (value - PitchBendCentre) * PitchBendRange / PitchBendCentre;
}

}  // namespace

void ResetMidiInput(MidiInputState& midiInput)
{
    midiInput = MidiInputState{};
}

int32_t ControllerPosition(int32_t trackbarId, int32_t value)
{
    const TrackbarSetup* setup = FindTrackbar(trackbarId);
    if (setup == nullptr)
        return 0;
    // min + round(v * (max - min) / 127), halves rounded up, in whole numbers.
    const int32_t span = setup->maximum - setup->minimum;
    // Doubling both sides allows the half to be added in whole numbers. With a span of 100, value
    // 64 gives (12800 + 127) / 254 = 50, and 127 reaches the maximum exactly.
    return setup->minimum + (2 * value * span + 127) / 254;
}

MidiEffect ApplyMidiMessage(Engine& engine, uint8_t status, uint8_t data1, uint8_t data2)
{
    SynthState& synth = engine.synth;
    MidiInputState& midiInput = engine.midiInput;
    MidiEffect effect = {};
    const uint8_t kind = status & 0xF0;
    const int channel = status & 0x0F;
    // Program change and channel pressure (0xD0) have one data byte, so whatever arrives in data2
    // must not get them rejected.
    const bool oneDataByte = kind == ProgramChange || kind == 0xD0;
    if (status < 0x80 || data1 >= 0x80 || (!oneDataByte && data2 >= 0x80))
        return effect;
    switch (kind) {
    // A note-on with velocity 0 is a note-off, as MIDI defines it.
    case NoteOn: Note(synth, midiInput, effect, channel, data1, data2, data2 > 0); break;
    case NoteOff: Note(synth, midiInput, effect, channel, data1, data2, false); break;
    case ControlChange: Controller(synth, midiInput, effect, data1, data2); break;
    case ProgramChange: Program(synth, effect, channel, data1); break;
    case PitchBend: Bend(synth, data1, data2); break;
    default: break;  // aftertouch, system messages
    }
    return effect;
}

void ResetMidiInput()
{
    ResetMidiInput(midiInput);
}

MidiEffect ApplyMidiMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    return ApplyMidiMessage(appEngine, status, data1, data2);
}
