// The messages of the score parser that say more than a fixed text: each is made from where the
// parse stands in scoreParser and written into its text buffers. Portable; score/parser.cpp's own.
#pragma once

#include <cstdint>

#include "score/parser.h"

// The note's length in steps before any truncation: a whole note's steps / (length x tempo), times 2 - 1/2^dots.
double ExactSteps(int32_t length, int32_t dotCount, int32_t noteTempo);

// Counts a note of the open chord into scoreParser.chordDivisors.
void CountChordNote(int32_t length, int32_t dotCount);

// A chord member of `steps` steps after one of `expected`: musically equal lengths that came out
// differently once cut to whole steps, or lengths that differ as written. In failureText.
const char* UnequalMembersMessage(int32_t steps, int32_t expected);

// A note of `length` at the current tempo that comes out shorter than one step. In failureText.
const char* TooShortMessage(int32_t length);

// The pending note lies outside the drawn keyboards' notes lowest to highest. In rangeWarningText.
const char* OutsideKeyboardsMessage(int32_t lowest, int32_t highest);

// A number may not begin with 0: what a 0 there would have meant to the pending command.
const char* ZeroMessage(PendingCommand pending);

// The pending command's number has left the 32-bit range.
const char* OutOfRangeMessage(PendingCommand pending);
