#include "audio/buffer_cycle.h"

#include <cstring>

#include "record/recording.h"
#include "record/wave_io.h"
#include "score/sequencer.h"
#include "synth/engine.h"
#include "synth/renderer.h"

void RefillBuffer(int16_t* block)
{
    if (synth.sequencerRunning != 0)
        SequencerStep();

    RefillEngineBuffer(appEngine, block);

    if (synth.recorder != nullptr && BufferRecorded(recordedBuffers))
        synth.recorder->WriteSamples(block, BufferSamples);
}

void RefillEngineBuffer(Engine& engine, int16_t* block)
{
    if (engine.synth.soundActive != 0) {
        RenderFrames(engine, block, BufferFrames);
    } else {
        engine.synth.sampleClock = 0;
        std::memset(block, 0, BufferBytes);
    }
}
