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
//
// Inputs inside the buffer, where given, are applied at their frames: the buffer is rendered in
// spans split at them (synth/spans.h), and a span that sound is off in is silent.
struct BufferInputs {
    int32_t (*nextFrame)();  // the frame of the next inputs (1 to BufferFrames - 1), BufferFrames for none
    void (*apply)(int32_t frame);  // applies the inputs at that frame
};
void RefillBuffer(int16_t* block);
void RefillBufferWithInputs(int16_t* block, const BufferInputs& inputs);

// The same turn in its three parts, for a front end that spreads a buffer over several calls of
// its audio thread (the page's worklet, 128 frames a call, through the block adapter): BeginRefill
// (the score's step), then RefillFrames over the buffer's frames in order, from frame first on, in
// spans (synth/spans.h; the adapter keeps them to whole BlockFrames, which need no snapshot), then
// EndRefill (the recorder's write). Nothing else may change the state from BeginRefill to
// EndRefill: the front end holds its input until the buffer ends, where a front end of whole
// buffers applies it before the next refill. The buffer is then byte for byte the one
// RefillBuffer makes.
void BeginRefill();
void RefillFrames(int16_t* block, int first, int frames);
void EndRefill(const int16_t* block);

struct Engine;

// Frames [from, to) of an engine record's current buffer into frames (the span's first frame), as
// the buffer split at inputs renders them: while sound is on, rendered (synth/spans.h), else
// silent with the frame clock put back to 0. The plugin's instances render their records so.
void FillSpan(Engine& engine, int16_t* frames, int32_t from, int32_t to);
