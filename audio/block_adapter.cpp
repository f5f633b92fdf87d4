/*
 * Hands out one buffer of stereo frames in spans of the size asked for. NextFrames starts a new
 * buffer when the last is used up, moves the place on and, with parts, has WritePieces render up
 * to that place before the span is returned; the Take functions copy or convert its spans. When a
 * call returns, written is never behind position.
 */
#include "audio/block_adapter.h"

#include <cstring>

#include "synth/block_builds.h"
#include "synth/renderer.h"

BlockAdapter StartBlockAdapter(int16_t* buffer, void (*refill)(int16_t* buffer))
{
    return {buffer, refill, nullptr, BufferFrames, BufferFrames};
}

BlockAdapter StartPieceAdapter(int16_t* buffer, const RefillParts* parts)
{
    return {buffer, nullptr, parts, BufferFrames, BufferFrames};
}

bool BetweenBuffers(const BlockAdapter& adapter)
{
    // With a whole refill, written never leaves BufferFrames, so this is true for such an adapter
    // even halfway through a buffer.
    return adapter.written == BufferFrames;
}

namespace {

// The frames up to `to` written, in whole blocks from the last piece's end; the buffer ended with
// its last frame.
void WritePieces(BlockAdapter& adapter, int32_t to)
{
    if (to <= adapter.written)
        return;
    // Rounds up: were BlockFrames 32, a take up to frame 100 would write up to 128, and later
    // takes up to 128 would write nothing. The last block is cut at the buffer's end.
    const int32_t blocks = (to + BlockFrames - 1) / BlockFrames * BlockFrames;
    const int32_t end = blocks < BufferFrames ? blocks : BufferFrames;
    adapter.parts->frames(adapter.buffer, adapter.written, end - adapter.written);
    adapter.written = end;
    if (end == BufferFrames)
        adapter.parts->end(adapter.buffer);
}

}  // namespace

FrameSpan NextFrames(BlockAdapter& adapter, int32_t wanted)
{
    if (wanted <= 0)
        return {adapter.buffer + 2 * adapter.position, 0};
    if (adapter.position == BufferFrames) {
        if (adapter.parts != nullptr) {
            adapter.parts->begin();
            adapter.written = 0;
        } else {
            adapter.refill(adapter.buffer);
        }
        adapter.position = 0;
    }
    const int32_t left = BufferFrames - adapter.position;
    const FrameSpan span = {adapter.buffer + 2 * adapter.position, wanted < left ? wanted : left};
    adapter.position += span.count;
    if (adapter.parts != nullptr)
        WritePieces(adapter, adapter.position);
    return span;
}

void TakeFrames(BlockAdapter& adapter, int16_t* out, int32_t frames)
{
    for (int32_t done = 0; done < frames;) {
        // The span lies in the buffer itself, which the next refill overwrites, so it is copied
        // out before more is asked for.
        const FrameSpan span = NextFrames(adapter, frames - done);
        std::memcpy(out + 2 * done, span.frames, static_cast<size_t>(span.count) * 2 * sizeof(int16_t));
        done += span.count;
    }
}

int32_t TakeFloatSpan(BlockAdapter& adapter, float* left, float* right, int32_t wanted)
{
    const FrameSpan span = NextFrames(adapter, wanted);
    FloatSamples(span.frames, span.count, left, right);
    return span.count;
}

void TakeFloatFrames(BlockAdapter& adapter, float* left, float* right, int32_t frames)
{
    for (int32_t done = 0; done < frames;)
        done += TakeFloatSpan(adapter, left + done, right + done, frames - done);
}
