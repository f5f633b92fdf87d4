// The block renderer's working storage (BuildStorage), shared by its instruction-set builds: the
// same arrays whichever build renders an engine record. See block_renderer.h for the renderer.
#pragma once

#include <cstdint>

#include "app/synth_state.h"
#include "synth/block_builds.h"

constexpr int ModulatorKeyCount = HighestKey - LowestKey + 1;
constexpr int RowKeys = ModulatorKeyCount + 3;  // room to run the last group of four keys whole

// The switched-on keys of one modulator row. Through a buffer their state is kept here, packed,
// and it goes back to SynthState at the buffer's end.
struct ModulatorRow {
    KeyboardRow row;
    uint32_t waveform;
    int count;  // keys switched on, lowest first
    int notes[RowKeys];
    double step[RowKeys];  // phase advance per frame, fixed for the buffer
    double start[RowKeys];  // phase before the block (after AdvanceRow, after it)
    int32_t nextStep[RowKeys];
    double previous[RowKeys];  // the two random values
    double current[RowKeys];
    double phase[RowKeys][BlockFrames];  // phase after each frame
    double sum[BlockFrames];  // the row's sum in each frame of the block
    StepTable tables[RowKeys];  // for a sine row
    const StepTable* tablePointers[RowKeys];
    StepTableGroup groups[(ModulatorKeyCount + 3) / 4];  // the tables side by side, for the sine sums
};

// What the voices keep fixed through one buffer.
struct BufferVoices {
    double basePitch[VoiceCount];  // octave and note, and the pitch bend, before FM
    double baseFrequency[VoiceCount];  // its frequency (0.0 for a voice Idle when the buffer starts)
    bool gainsUsed;  // some voice's gain is not 1: its levels are scaled (a MIDI note's velocity)
    // No voice pitch moves in the whole buffer: sine voices advance by a fixed step and use its table.
    bool tablesUsed;
    double tableSteps[VoiceCount];  // the step of each table
    StepTable tables[VoiceCount];
    // The tables of the sounding voices in groups of four, for groupedCount voices of the slots
    // groupedSlots (none, -1, until a block groups them).
    StepTableGroup groups[VoiceCount / 4];
    int groupedCount;
    int groupedSlots[VoiceCount];
};

// How the voice phases move through a block, decided once the block's FM sums are known
// (ChooseVoiceMotion).
enum class VoiceMotion {
    Silent,  // a waveform beyond Noise: every voice gives 0.0 and keeps its phase
    TableSines,  // sine voices at the fixed steps of their tables: advanced and mixed in one pass
    FixedSteps,  // fmSum is 0 in every frame: no pitch moves
    MovingSteps,  // FM moves the pitches
};

// The voices of one block.
struct BlockVoices {
    double level[VoiceCount][BlockFrames];  // envelope level of each frame times the voice's gain, by slot
    int soundingFrames[VoiceCount];  // by slot: the voice sounds in the first this many frames
    // The voices that sound in the block, lowest slot first, packed; the arrays below are packed
    // the same way.
    int activeCount;
    int activeSlots[VoiceCount];
    VoiceMotion motion;
    double step[VoiceCount][BlockFrames];
    double phase[VoiceCount][BlockFrames];  // phase after each frame; then the value
};

// The random draws of one block: which frames draw for each random key and voice, and the values.
struct BlockDraws {
    uint32_t rowMask[2][RowKeys];  // bit i: the key draws in frame i
    double rowDrawn[2][RowKeys][BlockFrames];
    uint64_t rowFrameKeys[2][BlockFrames][2];  // per frame, the keys that draw in it
    // The same draws listed in their order, frame by frame and lowest key first: the key and the
    // frame of each; those of frame i from rowFrameFirst[r][i] to before rowFrameFirst[r][i + 1]
    // (RowFrameDraws).
    uint8_t rowDrawKey[2][RowKeys * BlockFrames];
    uint8_t rowDrawFrame[2][RowKeys * BlockFrames];
    int rowFrameFirst[2][BlockFrames + 1];
    uint32_t voiceMask[VoiceCount];
    uint32_t frameVoices[BlockFrames];  // per frame, the voices (packed) that draw in it
    double voiceDrawn[VoiceCount][BlockFrames];
    double voiceFraction[VoiceCount][BlockFrames];  // fmod(2 * phase, 1.0), for Noise voices
    bool voiceFractionsKnown;
};

// The generator's next values, read ahead of it by the interleaved path.
constexpr int MostDraws = (2 * RowKeys + VoiceCount) * BlockFrames;  // keys and voices, every frame
struct ReadAhead {
    double units[MostDraws];
    int count;  // how many are read
};

// The working storage of one buffer (a part of BuildStorage, so that rendering allocates
// nothing); nothing in it is read before it is written in the same buffer.
struct BufferWork {
    ModulatorRow rows[2];  // FrequencyModulation, AmplitudeModulation
    BufferVoices buffer;
    BlockVoices voices;
    BlockDraws draws;
    ReadAhead ahead;
    double fmSum[BlockFrames];
    double amSum[BlockFrames];
    double mix[BlockFrames];
};

// What the block renderer keeps from one buffer to the next beyond SynthState (a part of
// BuildStorage). None of it changes a sample: it only sizes work.
struct BetweenBuffers {
    // How many numbers the voices took from the random source in the last interleaved block: the
    // guess of how far to read the generator ahead in the next (interleaved_path.cpp).
    int lastVoiceDraws;
};

// All that the block renderer keeps outside SynthState: the working storage of the buffer it
// renders and what it leaves for the next. Each engine record holds one (synth/engine.h), used by
// whichever instruction-set build renders it; RenderFrames passes its parts on by reference.
// Nothing else of the engine lives from one call to the next outside the engine record but the
// vector maths' tables (VectorMathTables, built before main, then only read) and the build that
// RenderFrames uses (BuildChoice, renderer.cpp).
struct alignas(64) BuildStorage {
    BufferWork work;
    BetweenBuffers memory;
};

