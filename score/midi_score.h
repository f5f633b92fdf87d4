// A MIDI file on the score timeline: its notes placed on the 16 tracks of 28800 steps by one rule,
// which both fills the timeline for a direct render and writes the same layout as score text.
// The placement and the filling are in midi_placement.cpp, the text in score_writer.cpp, the
// conversion of a whole file in midi_score.cpp. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "score/midi_clock.h"
#include "score/midi_file.h"

// One note as the score lays it out: started at step start, released at start + steps - 1.
struct PlacedNote {
    int32_t start;
    int32_t steps;  // at least 2, a length a score note can have
    int32_t note;   // the score's note number: the MIDI key - 12
    int32_t track;
};

struct PlacedMarker {
    int32_t step;
    int32_t number;  // the bar, from 1
};

struct MidiSummary {
    int32_t notes = 0;       // placed
    int32_t tracks = 0;      // timeline tracks they take
    int32_t dropped = 0;     // no track free: more than 16 at once
    int32_t drums = 0;       // the percussion channel, skipped without --drums
    int32_t outOfRange = 0;  // MIDI keys 12 and below
    int32_t cut = 0;         // starting too late for the 600 s of the timeline
};

struct MidiScore {
    std::vector<PlacedNote> notes;      // by start step
    std::vector<PlacedMarker> markers;  // by step; bars, when the file has a time signature
    int32_t end = 0;                    // the step after the last note's last step
    bool barLines = false;              // the file has a time signature
    int32_t fileTempo = 120;            // quarter notes per minute at the file's start
    MidiSummary summary;
};

// The longest length a score note can have that is not longer than steps (>= 1).
int32_t LongestWritableSteps(int32_t steps);

// Places the file's notes. The percussion channel only when drums is set.
void PlaceMidiFile(const MidiFile& file, bool drums, MidiScore* score);

// ScoreGrid, MarkerTable and scoreLength exactly as parsing WriteScoreText's text would leave them.
void FillScoreTimeline(const MidiScore& score);

// The layout as score text, without a final line break: tempo and lengths such that every step
// count is exact, one chord of runs for music of several tracks, markers at the bars.
void WriteScoreText(const MidiScore& score, std::string* text);

// "NAME: N notes on K tracks; D dropped (more than 16 at once); S drum notes skipped; R out of
// range; C cut at 600 s", without a line break.
void FormatMidiSummary(const char* name, const MidiSummary& summary, char* text, std::size_t size);

// A MIDI file made into score text, as dorvane-render --to-score prints it and the page fills its
// score box with it.
struct MidiConversion {
    MidiScore score;
    std::string text;     // the score text, without a final line break
    std::string summary;  // the summary line, without a line break
    std::string warning;  // empty, or why the score box would not hold the whole text
    std::string refusal;  // for a malformed file: "NAME: byte OFFSET: MESSAGE", for one too large
                          // "NAME: larger than 16 MiB ..."; all else is then empty
};

// Reads, places and writes one file; false, with only the refusal filled, for a malformed one or
// one larger than MidiFileLimit ("NAME: larger than 16 MiB (16777216 bytes), ...").
bool ConvertMidiFile(const char* name, const uint8_t* data, std::size_t size, bool drums, MidiConversion* out);
