// Standard MIDI Files, formats 0 and 1: their notes, tempo map and time signatures, in the order
// the file plays them. Portable; reads bytes already in memory and stores what it finds in one
// vector, sized once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where and why a file was refused: the byte's offset from the start of the file, and what is
// wrong there (a static text).
struct MidiFileError {
    std::size_t offset;
    const char* message;
};

enum MidiEventKind : uint8_t { MidiNote = 0, MidiTempo = 1, MidiTimeSignature = 2 };

// One thing the file holds, at its tick counted from the start of the file.
struct MidiEvent {
    uint64_t tick;      // a note's start; a tempo's or time signature's tick
    uint64_t endTick;   // a note's end: its note-off, or the file's last event when it has none
    uint32_t value;     // note: the key, 0..127; tempo: microseconds per quarter note;
                        // time signature: beats per bar
    uint8_t kind;       // MidiEventKind
    uint8_t channel;    // note: 0..15 (the percussion channel, "channel 10", is 9)
    uint8_t beatPower;  // time signature: the beat is a 1/2^beatPower note
};

struct MidiFile {
    int32_t format = 0;            // 0 or 1
    int32_t trackCount = 0;        // track chunks read
    int32_t ticksPerQuarter = 0;   // the division in ticks per quarter note, or 0 for SMPTE time
    int32_t framesPerSecond = 0;   // SMPTE: 24, 25, 29 (which is 30000/1001) or 30 (others as written)
    int32_t ticksPerFrame = 0;     // SMPTE
    uint64_t lastTick = 0;         // the tick of the file's last event, End of Track included
    // Notes in the order of their note-ons, tempos and time signatures among them in the file's
    // order: by tick across tracks, at one tick by track, then as written in the track.
    std::vector<MidiEvent> events;
};

// The largest MIDI file read, in the renderer, the window and the page alike: 16 MiB, a long
// piece many times over, whose events the page's memory still holds.
constexpr std::size_t MidiFileLimit = 16 * 1048576;

// True when the bytes begin with a MIDI file's header chunk, "MThd".
bool LooksLikeMidiFile(const uint8_t* data, std::size_t size);

// Reads a whole file. False for a malformed one, with the offset and the reason in error; file is
// then left empty. Never reads outside data[0..size).
bool ReadMidiFile(const uint8_t* data, std::size_t size, MidiFile* file, MidiFileError* error);
