// The block adapter: the buffer cycle's buffers of BufferFrames frames handed out in blocks of
// any size, as a device callback, an audio plugin or the page's AudioWorklet asks for them. It
// keeps a place in the current buffer and calls its refill when the buffer is used up and more
// frames are wanted, never before. Plain functions over a small record; no allocation, no lock,
// nothing that blocks beyond the refill itself. Portable.
#pragma once

#include <cstdint>

#include "app/synth_state.h"

struct BlockAdapter {
    int16_t* buffer;                  // BufferFrames stereo frames, left and right alternating
    void (*refill)(int16_t* buffer);  // writes the next BufferFrames frames into buffer
    int32_t position;                 // the frames of buffer handed out; BufferFrames when used up
};

// An adapter over buffer whose first take refills it.
BlockAdapter StartBlockAdapter(int16_t* buffer, void (*refill)(int16_t* buffer));

// The next frames, at most wanted of them, all from the current buffer (refilled first when it is
// used up): where they lie in the buffer and how many they are. The place moves past them. None,
// and no refill, when wanted is 0 or less.
struct FrameSpan {
    const int16_t* frames;  // left and right alternating
    int32_t count;
};
FrameSpan NextFrames(BlockAdapter& adapter, int32_t wanted);

// frames stereo frames into out (2 * frames samples, left and right alternating).
void TakeFrames(BlockAdapter& adapter, int16_t* out, int32_t frames);

// frames stereo frames into left and right, as floats from -1 to just under 1 (sample / 32768).
void TakeFloatFrames(BlockAdapter& adapter, float* left, float* right, int32_t frames);
