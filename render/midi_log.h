// The MIDI log that dorvane-render plays: a text of timed short MIDI messages, one a line,
//
//   STEP BYTE BYTE BYTE      e.g.  0 90 45 7F   (MIDI 69, A at 440 Hz, at full velocity, at step 0)
//   STEP+FRAME BYTE BYTE BYTE      2+1000 80 45 00   (its note-off, 1000 frames into step 2)
//
// STEP is the score step (the buffer, 1/48 s) before whose refill the message is applied, a
// decimal number from 0 to 28799, within the timeline's 600 s as a score's notes are, and never
// less than the line before's. With +FRAME (no blanks around the "+"), the message is applied at
// that frame of the step's buffer, a decimal number from 0 to 3999 (STEP+0 is STEP); within a
// step the frames never go back. Each BYTE is two hexadecimal digits. Fields are separated by
// spaces or tabs; blank lines and lines whose first character other than a blank is "#" are left
// out, as is a "#" comment after a message. Lines end with a line feed, a carriage return or both.
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest log read: 16 MiB, room for a MIDI cable's most, about a thousand messages a second,
// for all of the 600 s, written out one a line.
constexpr std::size_t MidiLogFileLimit = 16 * 1048576;

struct MidiLogMessage {
    int32_t step;
    uint8_t bytes[3];  // status, data1, data2
    int32_t frame = 0;  // within the step's buffer, 0 to BufferFrames - 1
};

// Where a log is malformed: line and column from 1, and what is wrong there.
struct MidiLogError {
    long line;
    long column;
    const char* message;
};

// Reads the length bytes of text (which need not end with a zero) into messages, in order; false
// with error set at the first malformed line.
bool ParseMidiLog(const char* text, std::size_t length, std::vector<MidiLogMessage>* messages, MidiLogError* error);
