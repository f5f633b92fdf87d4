// The score text input of dorvane-render: the file or standard input read whole, checked as the
// score box checks it, and parsed into the sequencer, its faults reported as
// FILE:LINE:COLUMN: KIND: MESSAGE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/file_kind.h"

// The score at path ("-" for standard input, then called "<stdin>" in messages) parsed into the
// sequencer: -1 if it is valid, else the exit status, the fault already reported. A Standard MIDI
// File, known by its "MThd" header, is only read, whole, into midi (see midi_input.h).
int LoadScore(const char* path, const char* scoreName, std::vector<uint8_t>* midi);

// The refusal of a file of another kind given as what ("a score", "a MIDI log"): "not a score: a
// WAV audio file", and where to give it instead when the renderer takes it otherwise ("; give it
// with --sound").
std::string OtherKindRefusal(FileKind kind, const char* what);
