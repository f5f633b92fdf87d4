// The score text input of dorvane-render: the file or standard input read whole, checked as the
// score box checks it, and parsed into the sequencer, its faults reported as
// FILE:LINE:COLUMN: KIND: MESSAGE.
#pragma once

#include <cstdint>
#include <vector>

// The score at path ("-" for standard input, then called "<stdin>" in messages) parsed into the
// sequencer: -1 if it is valid, else the exit status, the fault already reported. A Standard MIDI
// File, known by its "MThd" header, is only read, whole, into midi (see midi_input.h).
int LoadScore(const char* path, const char* scoreName, std::vector<uint8_t>* midi);
