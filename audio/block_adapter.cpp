#include "audio/block_adapter.h"

#include <cstring>

BlockAdapter StartBlockAdapter(int16_t* buffer, void (*refill)(int16_t* buffer))
{
    return {buffer, refill, BufferFrames};
}

FrameSpan NextFrames(BlockAdapter& adapter, int32_t wanted)
{
    if (wanted <= 0)
        return {adapter.buffer + 2 * adapter.position, 0};
    if (adapter.position == BufferFrames) {
        adapter.refill(adapter.buffer);
        adapter.position = 0;
    }
    const int32_t left = BufferFrames - adapter.position;
    const FrameSpan span = {adapter.buffer + 2 * adapter.position, wanted < left ? wanted : left};
    adapter.position += span.count;
    return span;
}

void TakeFrames(BlockAdapter& adapter, int16_t* out, int32_t frames)
{
    for (int32_t done = 0; done < frames;) {
        const FrameSpan span = NextFrames(adapter, frames - done);
        std::memcpy(out + 2 * done, span.frames, static_cast<size_t>(span.count) * 2 * sizeof(int16_t));
        done += span.count;
    }
}

void TakeFloatFrames(BlockAdapter& adapter, float* left, float* right, int32_t frames)
{
    for (int32_t done = 0; done < frames;) {
        const FrameSpan span = NextFrames(adapter, frames - done);
        for (int32_t i = 0; i < span.count; ++i) {
            left[done + i] = static_cast<float>(span.frames[2 * i]) / 32768.0f;
            right[done + i] = static_cast<float>(span.frames[2 * i + 1]) / 32768.0f;
        }
        done += span.count;
    }
}
