// The block adapter: the buffer cycle's buffers of BufferFrames frames handed out in blocks of
// any size, as a device callback, an audio plugin or the page's AudioWorklet asks for them. It
// keeps a place in the current buffer and calls its refill when the buffer is used up and more
// frames are wanted, never before; or, made over the refill's parts, renders each buffer a piece
// at a time, as its frames are taken, so that no one take does a whole buffer's work. Plain
// functions over a small record; no allocation, no lock, nothing that blocks beyond the refill
// itself. Portable.
#pragma once

#include <cstdint>

#include "app/synth_state.h"

// The refill in parts (BeginRefill, RefillFrames and EndRefill of audio/buffer_cycle.h, or a
// front end's calls around them).
struct RefillParts {
    void (*begin)();                                                // before a buffer's first frame
    void (*frames)(int16_t* buffer, int32_t first, int32_t count);  // frames first to first + count - 1
    void (*end)(const int16_t* buffer);                             // after its last
};

struct BlockAdapter {
    int16_t* buffer;                  // BufferFrames stereo frames, left and right alternating
    void (*refill)(int16_t* buffer);  // writes the next BufferFrames frames into buffer; or null, and
    const RefillParts* parts;         // the buffer is written a piece at a time
    int32_t position;                 // the frames of buffer handed out; BufferFrames when used up
    int32_t written;                  // the frames of buffer written; BufferFrames once it has ended
};

// An adapter over buffer whose first take refills it.
BlockAdapter StartBlockAdapter(int16_t* buffer, void (*refill)(int16_t* buffer));

// An adapter over buffer that writes each buffer as its frames are taken: its first take begins
// the buffer, every take writes the frames it hands out, rounded up to whole BlockFrames
// (synth/block_builds.h), where the renderer's pieces need nothing kept beside them, and the take
// that writes the last frame ends it. The frames, and the refill's state after each buffer, are those of whole refills.
BlockAdapter StartPieceAdapter(int16_t* buffer, const RefillParts* parts);

// True from the end of a buffer to the start of the next (and before the first): the state is
// that of a turn of the cycle done, where the input that waited for the buffer's end applies.
bool BetweenBuffers(const BlockAdapter& adapter);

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

// The next frames, at most wanted of them, all from the current buffer, into left and right as
// TakeFloatFrames writes them: how many they are.
int32_t TakeFloatSpan(BlockAdapter& adapter, float* left, float* right, int32_t wanted);
