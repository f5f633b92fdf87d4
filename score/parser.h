// The score notation: validation and layout on the timeline of 600 s in score steps. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/synth_state.h"

constexpr int ScoreSeconds = 600;  // the timeline's length
constexpr int ScoreSteps = ScoreSeconds * StepsPerSecond;
constexpr int ScoreTracks = 16;
constexpr int ScoreTextSize = 32768;
// A whole note at tempo 1 lasts 4 quarter notes of 60 s.
constexpr int64_t WholeNoteSteps = 4 * 60 * StepsPerSecond;

// ScoreGrid[step][track]: 0 no event; n > 0 start note n on the track's voice; n < 0 release it.
extern int32_t ScoreGrid[ScoreSteps][ScoreTracks];
// MarkerTable[step]: 0 no marker; m shows "#m" when the step is performed.
extern int32_t MarkerTable[ScoreSteps];

// Where a note of the grid is written: the text from begin up to end (its letter, accidentals,
// length and dots). ScoreNoteText[step][track] holds the note that starts there, and is meaningful
// only where ScoreGrid[step][track] > 0; playback never reads it.
struct ScoreTextSpan {
    int32_t begin;
    int32_t end;
};
extern ScoreTextSpan ScoreNoteText[ScoreSteps][ScoreTracks];

// Where and why a score was refused.
struct ScoreError {
    int32_t index;        // index in the text of the character that begins the offending command
    const char* message;  // what is wrong and, where it helps, what to write instead; valid until
                          // the next parse
};

// Places where a valid score may not play as meant, such as "c#": "#" starts a marker, it does
// not raise the note. The score plays as written; the window ignores these.
constexpr int MaxScoreWarnings = 16;
struct ScoreWarning {
    int32_t index;        // index in the text of the character warned about
    const char* message;
};
struct ScoreWarnings {
    int32_t count;  // all of them; the first MaxScoreWarnings are in list
    ScoreWarning list[MaxScoreWarnings];
};

// Where the parse stands: outside brackets, inside "[" and "]", inside "{" and "}" (only in a chord).
enum ParseMode : int32_t { TopLevel = 0, InChord = 1, InRun = 2 };

// The command whose argument is being read: a note letter or "r", "l", "o", "t", "#".
enum PendingCommand : int32_t { None = 0, Note, Length, Octave, Tempo, Marker };

// The parser's text, settings and working state, in static storage (scoreParser).
struct ScoreParser {
    char scoreText[ScoreTextSize];  // the score text, ended by a zero byte
    int32_t readIndex;              // index in scoreText of the character being handled

    // Settings: 120, 4 and 5 at the start of every parse, their last values after it.
    int32_t tempo = 120;        // quarter notes per minute
    int32_t defaultLength = 4;  // length divisor of a note written without a number
    int32_t octave = 5;         // octave of the note letters

    // Working state of one parse, all 0 when it begins.
    ParseMode mode;
    PendingCommand pending;
    int32_t number;        // the decimal argument read so far for the pending command
    int32_t dots;          // the "." read since the last note letter or "r"
    int32_t pendingNote;   // the note number of the pending note; 0 for a rest
    int32_t position;      // the step at which the next note outside brackets starts
    int32_t track;         // the track that the next chord member takes; 0 outside chords
    int32_t memberLength;  // in a chord the last completed member's steps; in a run the run's so far
    int32_t previousMemberLength;  // the length that the chord member being completed has to match

    // What the messages and the score's length need beyond that, also reset by every parse.
    int32_t pendingIndex;  // where the pending command (or the chord member it belongs to) begins
    int32_t runIndex;      // where the open run's "{" stands
    int32_t layoutEnd;     // the step after the latest laid-out note, rest or marker
    int32_t chordIndex;    // where the open chord's "[" stands
    int32_t notesLaidOut;  // notes and rests laid out so far
    bool rangeWarned;      // a note outside the drawn keyboards has been warned about
    char rangeWarningText[160];
    // For the message on chord members of different lengths: the lengths before truncation to
    // whole steps of the member so far and of the one before it, and the least common multiple
    // of the divisors of the chord's notes times 2 for each dot (0 once it exceeds a whole note's
    // steps).
    double memberExact;
    double previousMemberExact;
    int64_t chordDivisors;

    ScoreError failure;
    char failureText[320];
    ScoreWarnings warnings;
};

extern ScoreParser scoreParser;

// The score's length in steps, as playback ends on it; set by every successful parse (at least 1),
// left as it was by a refused one. 0 before any parse: playback then runs the whole timeline.
extern int32_t scoreLength;

// The steps of a note or rest: 11520 / (length x tempo), truncated, and half of that again for the
// first dot, half of the half for the second, and so on, every half truncated. 0 when length x
// tempo is not a positive 32-bit number.
int32_t ScoreNoteSteps(int32_t length, int32_t dots, int32_t tempo);

// Parses scoreParser.scoreText (zero-terminated). True for a valid score; on refusal, fills error if given.
// The warnings up to the end or the refusal go to warnings, if given.
// Clears ScoreGrid and MarkerTable first; a refusal keeps what was laid out before it.
bool ParseScoreText(ScoreError* error, ScoreWarnings* warnings = nullptr);

// Copies text (cut at 32767 characters) into scoreParser.scoreText and parses it.
bool ParseScoreString(const char* text, ScoreError* error, ScoreWarnings* warnings = nullptr);

// The message for a byte a score may not hold: the byte as written, or its code when it is not
// printable, and what to write instead for a space, a tab or an upper-case letter.
void DescribeDisallowedCharacter(unsigned char c, char* text, std::size_t size);

// Line and column, from 1, of the byte at index of a score text, as an editor counts them: a
// line feed, a carriage return or the two together end a line.
void ScoreTextPlace(const char* text, std::size_t index, long* line, long* column);

// The message of DescribeDisallowedCharacter for the character at text[index], named by its Unicode code point (and its name, for
// the likely ones) where a UTF-8 sequence begins there; text is zero-terminated.
void DescribeDisallowedText(const char* text, int32_t index, char* message, std::size_t size);
