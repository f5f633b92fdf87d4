// Arbitrary bytes as MIDI messages, three at a time, with time passing between them: whatever they
// are, the rule keeps the state within its tables and ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "app/synth_state.h"
#include "ui/trackbars.h"
#include "synth/envelope.h"
#include "ui/midi_rule.h"
#include "ui/note_input.h"

namespace {

// Aborts rather than using assert, so the checks also run where NDEBUG is defined, and a broken
// rule ends the run as a crash the fuzzer can report.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Both ends count as inside. A NaN fails as well, since its comparisons are false.
bool Within(double x, double low, double high)
{
    return x >= low && x <= high;
}

void CheckEffect(const MidiEffect& effect)
{
    Check(effect.thumbCount >= 0 && effect.thumbCount <= 2);
    for (int32_t t = 0; t < effect.thumbCount; ++t) {
        const TrackbarSetup* setup = FindTrackbar(effect.thumbIds[t]);
        // Has to come before the range check, which reads through the pointer.
        Check(setup != nullptr);
        Check(effect.thumbPositions[t] >= setup->minimum && effect.thumbPositions[t] <= setup->maximum);
    }
    // A listId of 0 means that no list selection changes, so listItem is checked only for another
    // id.
    Check(effect.listId == 0 || (effect.listItem >= 0 && effect.listItem <= Noise));
}

void CheckState()
{
    Check(synth.nextVoice >= 0 && synth.nextVoice < VoiceCount);
    Check(synth.activeVoices <= 16);
    for (int row = 0; row < RowCount; ++row) {
        Check(synth.waveform[row] <= Noise);
        for (int n = 0; n < NoteCount; ++n) {
            const int32_t flag = synth.noteFlags[row][n];
            Check(flag == 0 || flag == 1);
            // A lit flag must belong to a drawn key; outside LowestKey to HighestKey flags stay 0.
            Check(flag == 0 || (n >= LowestKey && n <= HighestKey));
        }
    }
    for (int v = 0; v < VoiceCount; ++v) {
        const Voice& voice = synth.voices[v];
        Check(voice.stage >= Idle && voice.stage <= Release);
        Check(voice.note == 0 || (voice.note >= LowestKey && voice.note <= HighestKey));
        // Zero is excluded because a note-on of velocity 0 is a release; the quietest strike gives
        // 1/127.
        Check(synth.voiceGain[v] > 0.0 && synth.voiceGain[v] <= 1.0);
    }
    for (int n = 0; n < NoteCount; ++n)
        Check(midiInput.heldReleases[n] >= 0 && midiInput.heldReleases[n] <= VoiceCount);
    Check(midiInput.pedalDown == 0 || midiInput.pedalDown == 1);
    // The upper end is open: the largest 14-bit bend is 16383, and (16383 - 8192) / 4096 stays
    // just below 2.
    Check(synth.pitchBend >= -2.0 && synth.pitchBend < 2.0);
    Check(Within(synth.fmDepth, 0.0, 24.0) && Within(synth.amDepth, 0.0, 1.0));
    Check(Within(synth.squareDuty, 0.01, 0.99) && Within(synth.trianglePeak, 0.01, 0.99));
    Check(Within(synth.overdriveGain, 1.0 / 32, 32.0) && Within(synth.clipLevel, 32767.0 / 1024, 32767.0));
    Check(Within(synth.sustainLevel, 0.0, 32767.0));
    for (int32_t time : {synth.attackTime, synth.decayTime, synth.releaseTime})
        Check(time >= 0 && time <= SampleRate);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both globals outlive a call, so they are reset here; otherwise a failure could depend on
    // earlier inputs.
    synth = SynthState{};
    ResetMidiInput();
    // One or two bytes left at the end are dropped: 7 bytes give the messages at 0 and 3.
    for (size_t i = 0; i + 3 <= size; i += 3) {
        CheckEffect(ApplyMidiMessage(data[i], data[i + 1], data[i + 2]));
        CheckState();
        // Time passes: a few frames, so that releases end and counted notes come free.
        synth.sampleClock = WrapAdd(synth.sampleClock, 3000);
        // Moves the stages on against the advanced clock, so the state is checked once more
        // afterwards.
        UpdateEnvelopes();
        CheckState();
    }
    return 0;
}
