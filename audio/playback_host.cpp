/*
 * Wraps the buffer cycle for front ends: sets up the run-time state, refills with a status, and
 * stops.
 */
#include "audio/playback_host.h"

#include "app/synth_state.h"
#include "audio/buffer_cycle.h"
#include "score/sequencer.h"

void StartPlaybackHost(void (*showMarker)(const char* text))
{
    synth.recorder = nullptr;
    synth.nextVoice = 0;
    synth.activeVoices = 0;
    markerSink = showMarker;
}

RefillStatus RefillPlayback(int16_t* block)
{
    RefillBuffer(block);
    // Read after the refill, so a score that ended in this buffer's step already counts as
    // stopped.
    return {RecordingFailed(), synth.sequencerRunning != 0};
}

RefillStatus RefillPlaybackWithInputs(int16_t* block, const BufferInputs& inputs)
{
    RefillBufferWithInputs(block, inputs);
    return {RecordingFailed(), synth.sequencerRunning != 0};
}

Finished StopPlaybackHost()
{
    markerSink = nullptr;
    return FinishRecording();
}
