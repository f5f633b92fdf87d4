#include "audio/buffer_cycle.h"

#include <cstring>

#include "record/recording.h"
#include "record/wave_io.h"
#include "score/sequencer.h"
#include "synth/renderer.h"

void RefillBuffer(int16_t* block)
{
    BeginRefill();
    RefillFrames(block, 0, BufferFrames);
    EndRefill(block);
}

void BeginRefill()
{
    if (synth.sequencerRunning != 0)
        SequencerStep();
}

void RefillFrames(int16_t* block, int first, int frames)
{
    if (synth.soundActive != 0) {
        RenderFrames(block + 2 * first, frames);
    } else {
        synth.sampleClock = 0;
        std::memset(block + 2 * first, 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
    }
}

void EndRefill(const int16_t* block)
{
    if (synth.recorder != nullptr && BufferRecorded(recordedBuffers))
        synth.recorder->WriteSamples(block, BufferSamples);
}
