// The MIDI log input of dorvane-render: the file read whole and parsed (render/midi_log.h), its
// faults reported as FILE:LINE:COLUMN: error: MESSAGE; then its messages played step by step
// through the MIDI rule, as the window handles a MIDI message between two buffers.
#pragma once

#include <cstdint>

// The log at path parsed, to be played from its first message (none for a null path): -1 if it is
// valid, else the exit status, the fault already reported.
int LoadMidiLog(const char* path);

// The log's messages up to this step (those at frame 0 of the step itself included) applied,
// before its refill.
void PlayMidiLogStep(int32_t step);

// The messages at later frames of that step, for its refill (RefillPlayback) to apply at their
// frames.
struct BufferInputs;
extern const BufferInputs midiLogFrames;

// Whether the log has messages at this step or a later one, or its last message lies inside the
// buffer of the step before (STEP+FRAME, FRAME above 0).
bool MidiLogGoesOn(int32_t step);
