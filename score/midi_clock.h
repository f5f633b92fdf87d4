// The clock of a MIDI file: its ticks as score steps. Portable.
#pragma once

#include <cstdint>
#include <vector>

#include "score/midi_file.h"

// The file's ticks as score steps: the time t in seconds from the tempo map (or the SMPTE rate),
// in integers, and step round(t x 48), halves up. Times beyond the timeline come out as steps past
// its end (at most a few more than 28800), never wrapped.
struct MidiClock {
    struct Point {
        uint64_t tick;
        int64_t time;    // in units of 1/denominator s
        uint32_t tempo;  // microseconds per quarter note from this tick on
    };
    int64_t denominator = 1;  // units of time per second
    int64_t perTick = 0;      // SMPTE: time units per tick; 0 when the tempo map counts
    std::vector<Point> points;  // the tempo map, from tick 0
};

void MakeMidiClock(const MidiFile& file, MidiClock* clock);
int32_t MidiTickStep(const MidiClock& clock, uint64_t tick);
