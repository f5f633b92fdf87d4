// Performs the score timeline, one step per sound buffer. Portable.
#pragma once

#include <cstdint>

struct SynthState;

// What "Play" does after a successful parse: playback runs from step 0 and sound is switched on.
void BeginPlayback(SynthState& synth);

// "Stop": playback ends and every voice that is not idle is released.
void StopPlayback(SynthState& synth);

// One step: the events of the 16 tracks, the marker, then the step count.
void SequencerStep(SynthState& synth);

// Where the marker text ("#5") of a performed step goes: the status bar in the program,
// standard output in the offline renderer, a recording in tests. Null shows nothing.
extern void (*markerSink)(const char* text);

// The same on the app's record (appEngine.synth).
void BeginPlayback();
void StopPlayback();
void SequencerStep();
