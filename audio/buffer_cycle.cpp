/*
 * Makes one buffer of sound in a fixed order: the score's step, the frames, then the recorder's
 * write. Without inputs the frames come from a single whole-buffer render; with them the buffer is
 * split into FillSpan calls, and the inputs are applied between two spans. The turn works on the
 * global synthesizer state, while FillSpan works on the engine record it is given.
 */
#include "audio/buffer_cycle.h"

#include <cstring>

#include "record/recording.h"
#include "record/wave_io.h"
#include "score/sequencer.h"
#include "synth/engine.h"
#include "synth/renderer.h"
#include "synth/spans.h"

namespace {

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

void FillSpan(Engine& engine, int16_t* frames, int32_t from, int32_t to)
{
    // Asked again for each span, since inputs applied between two spans may have switched sound on
    // or off.
    if (engine.synth.soundActive != 0) {
        const int16_t* rendered = RenderSpan(engine, from, to);
        std::memcpy(frames, rendered, (to - from) * 2 * sizeof(int16_t));
    } else {
        engine.synth.sampleClock = 0;
        std::memset(frames, 0, (to - from) * 2 * sizeof(int16_t));
    }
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
            // Each span has at least one frame, so the loop ends even if the inputs' frames do not
            // ascend: with from at 10 and next at 10 or 4, to is 11.
            const int32_t to = next <= from ? from + 1 : next < BufferFrames ? next : BufferFrames;
            FillSpan(appEngine, block + 2 * from, from, to);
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
    FillSpan(appEngine, block + 2 * first, first, first + frames);
}

void EndRefill(const int16_t* block)
{
    if (synth.recorder != nullptr && BufferRecorded(recordedBuffers))
        synth.recorder->WriteSamples(block, BufferSamples);
}
