#include "audio/buffer_cycle.h"

#include <cstring>

#include "record/recording.h"
#include "record/wave_io.h"
#include "score/sequencer.h"
#include "synth/engine.h"
#include "synth/renderer.h"
#include "synth/spans.h"

namespace {

// Frames [from, to) of the buffer split at inputs: rendered while sound is on, else silent with
// the frame clock put back to 0.
void FillSpan(int16_t* block, int32_t from, int32_t to)
{
    if (synth.soundActive != 0) {
        const int16_t* frames = RenderSpan(appEngine, from, to);
        std::memcpy(block + 2 * from, frames, (to - from) * 2 * sizeof(int16_t));
    } else {
        synth.sampleClock = 0;
        std::memset(block + 2 * from, 0, (to - from) * 2 * sizeof(int16_t));
    }
}

int32_t NoInputFrame()
{
    return BufferFrames;
}

void NoInputs(int32_t) {}

const BufferInputs noInputs = {NoInputFrame, NoInputs};

}  // namespace

void RefillBuffer(int16_t* block)
{
    RefillBufferWithInputs(block, noInputs);
}

void RefillBufferWithInputs(int16_t* block, const BufferInputs& inputs)
{
    BeginRefill();

    int32_t next = inputs.nextFrame();
    if (next >= BufferFrames) {
        if (synth.soundActive != 0) {
            RenderFrames(block, BufferFrames);
        } else {
            synth.sampleClock = 0;
            std::memset(block, 0, BufferBytes);
        }
    } else {
        // Spans from one input's frame to the next; a frame out of order counts as the next one.
        int32_t from = 0;
        for (;;) {
            const int32_t to = next <= from ? from + 1 : next < BufferFrames ? next : BufferFrames;
            FillSpan(block, from, to);
            if (to == BufferFrames)
                break;
            PrepareInput(appEngine);
            inputs.apply(to);
            from = to;
            next = inputs.nextFrame();
        }
    }

    EndRefill(block);
}

void BeginRefill()
{
    if (synth.sequencerRunning != 0)
        SequencerStep();
}

void RefillFrames(int16_t* block, int first, int frames)
{
    FillSpan(block, first, first + frames);
}

void EndRefill(const int16_t* block)
{
    if (synth.recorder != nullptr && BufferRecorded(recordedBuffers))
        synth.recorder->WriteSamples(block, BufferSamples);
}
