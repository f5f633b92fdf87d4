#include "audio/buffer_cycle.h"

#include <cstring>

#include "record/recording.h"
#include "record/wave_io.h"
#include "score/sequencer.h"
#include "synth/renderer.h"

void RefillBuffer(int16_t* block)
{
    if (synth.sequencerRunning != 0)
        SequencerStep();

    if (synth.soundActive != 0) {
        RenderFrames(block, BufferFrames);
    } else {
        synth.sampleClock = 0;
        std::memset(block, 0, BufferBytes);
    }

    if (synth.recorder != nullptr && BufferRecorded(recordedBuffers))
        synth.recorder->WriteSamples(block, BufferSamples);
}
