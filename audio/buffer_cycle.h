// One turn of the sound stream's buffer cycle: the one routine that feeds the wave-out stream,
// the page, dorvane-render and the tests alike. Portable: no platform headers here.
#pragma once

#include <cstdint>

#include "app/synth_state.h"

constexpr int BufferSamples = BufferFrames * 2;  // left and right, the same sample in both
constexpr int BufferBytes = BufferSamples * static_cast<int>(sizeof(int16_t));
constexpr int BuffersPerSecond = StepsPerSecond;  // one buffer per score step

// Refills one buffer of BufferFrames stereo frames. In order: the score's step while a score
// plays; the frames while sound is on, else silence with the frame clock put back to 0; then the
// recorder's write while a recorder exists and a score still plays (so the buffer of the step that
// ends playback is not recorded), or for every buffer when the recorder takes every one
// (recordedBuffers). Allocates nothing and never blocks beyond the recorder's write. Front ends
// call it through the playback host (audio/playback_host.h).
void RefillBuffer(int16_t* block);

struct Engine;

// The frames of one buffer of an engine record, as RefillBuffer renders them: while sound is on,
// rendered, else silence with the frame clock put back to 0. The plugin's instances call it on
// their own records.
void RefillEngineBuffer(Engine& engine, int16_t* block);
