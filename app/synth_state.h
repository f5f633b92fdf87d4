// The one record of every sound parameter and every piece of run-time state.
// Portable: no platform headers here.
#pragma once

#include <cstdint>

class WaveIo;

enum EnvelopeStage : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

enum Waveform : int32_t { Sine = 0, Square = 1, Sawtooth = 2, Triangle = 3, SampleAndHold = 4, Noise = 5 };
constexpr int WaveformCount = Noise + 1;  // also the items of each waveform list

enum KeyboardRow : int32_t { Play = 0, FrequencyModulation = 1, AmplitudeModulation = 2 };

constexpr int VoiceCount = 16;
constexpr int RowCount = 3;
constexpr int NoteCount = 128;
constexpr int LowestKey = 9;    // A, 27.5 Hz
constexpr int HighestKey = 96;  // C, about 4186 Hz
constexpr int SampleRate = 192000;
constexpr int BufferFrames = 4000;  // one buffer, one score step
// The step rate: one buffer is one score step, 48 of them a second.
constexpr int StepsPerSecond = SampleRate / BufferFrames;
static_assert(StepsPerSecond * BufferFrames == SampleRate, "a second is a whole number of buffers");

struct Voice {
    int32_t note;
    EnvelopeStage stage;
    int32_t stageEnd;  // sampleClock value at which Attack, Decay or Release ends
    double level;      // envelope level in sample units
};

struct OscillatorState {
    double phase;
    int32_t nextStep;
    double previousValue;
    double currentValue;
};

struct SynthState {
    int32_t mouseVoiceHeld = 0;
    int32_t noteFlags[RowCount][NoteCount] = {};
    double clipLevel = 32767.0;
    double fmDepth = 0.0;
    double amDepth = 0.0;
    uint32_t waveform[RowCount] = {Sine, Sine, Sine};
    int32_t sampleClock = 0;
    int32_t soundActive = 0;
    double overdriveGain = 1.0;
    double squareDuty = 0.5;
    double trianglePeak = 0.5;

    double modulatorPhase[RowCount][NoteCount] = {};
    int32_t modulatorNextStep[RowCount][NoteCount] = {};
    double modulatorPrevious[RowCount][NoteCount] = {};
    double modulatorCurrent[RowCount][NoteCount] = {};

    double voicePhase[VoiceCount] = {};
    int32_t voiceNextStep[VoiceCount] = {};
    double voicePrevious[VoiceCount] = {};
    double voiceCurrent[VoiceCount] = {};

    int32_t voiceOctave = 0;
    int32_t fmOctave = 0;
    int32_t amOctave = 0;
    double attackLevel = 32767.0;
    int32_t attackTime = 19200;
    int32_t decayTime = 19200;
    double sustainLevel = 32767 * 0.4;
    int32_t releaseTime = 38400;
    int32_t sequencerRunning = 0;
    int32_t sequencerStep = 0;
    WaveIo* recorder = nullptr;
    void* mainWindow = nullptr;  // the main window's handle (HWND on Windows)
    Voice voices[VoiceCount] = {};
    // Beside each slot, the level factor of its note: velocity / 127 for a MIDI note, exactly 1
    // for every other note.
    double voiceGain[VoiceCount] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                    1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    int32_t nextVoice = 0;
    int32_t activeVoices = 0;
    // Semitones added to the pitch of every voice: the MIDI pitch bend, exactly 0 at its centre.
    double pitchBend = 0.0;
    // By note: one more than the slot that a computer key, still held, started the note in; 0
    // while no held key of the computer keyboard plays it.
    int32_t heldKeySlot[NoteCount] = {};
};

// The app's state record, appEngine.synth (synth/engine.h).
extern SynthState& synth;

// Adds with the 32-bit two's-complement wrap of the frame clock, without signed overflow.
inline int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// stageEnd - sampleClock as a signed 32-bit difference, defined across the wrap.
inline int32_t ClockDistance(int32_t end, int32_t now)
{
    return static_cast<int32_t>(static_cast<uint32_t>(end) - static_cast<uint32_t>(now));
}

// The two writes every note source makes to a voice, which is always one of synth.voices. A start
// gives the slot's note the full level; a MIDI note then sets its velocity's.
inline void StartVoice(SynthState& synth, Voice& voice, int32_t note)
{
    synth.voiceGain[&voice - synth.voices] = 1.0;
    voice.note = note;
    voice.stage = Attack;
    voice.stageEnd = WrapAdd(synth.sampleClock, synth.attackTime);
}

inline void ReleaseVoice(const SynthState& synth, Voice& voice)
{
    voice.stage = Release;
    voice.stageEnd = WrapAdd(synth.sampleClock, synth.releaseTime);
}

// The same on the app's record.
inline void StartVoice(Voice& voice, int32_t note)
{
    StartVoice(synth, voice, note);
}

inline void ReleaseVoice(Voice& voice)
{
    ReleaseVoice(synth, voice);
}
