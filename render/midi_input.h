// The MIDI file input of dorvane-render: a Standard MIDI File read whole by the score input,
// converted by the core's one rule, then printed as score text (--to-score) or laid on the
// timeline for the render; its refusals reported as FILE: byte OFFSET: MESSAGE.
#pragma once

#include <cstdint>
#include <vector>

#include "render/options.h"

// The file's bytes onto the timeline, or printed as score text with --to-score: -1 when the
// render goes on, else the exit status, the refusal or the failed write already reported.
int LoadMidi(const std::vector<uint8_t>& bytes, const char* name, const Options& options);

// After the render: the summary line of the file that was loaded, on standard error.
void ShowMidiSummary();
