// The playback host: the portable work around the buffer cycle that the window's wave-out
// stream, the page's AudioWorklet and dorvane-render's file loop share. A front end starts it once,
// arms and finishes recordings through record/recording.h, calls RefillPlayback for every buffer
// its platform asks for and acts on the status it returns outside the refill, and stops it at the
// end. The front end keeps only its platform's part: the device, the worklet, the file loop.
// Portable.
#pragma once

#include <cstdint>

#include "record/recording.h"

// Start-up: the run-time state of a freshly started synthesizer (no recorder armed, the next
// voice in slot 0, no voice counted) and the markers of the steps performed going to showMarker
// (null shows them nowhere). The front end seeds the random source (RandomSeed) as it starts.
void StartPlaybackHost(void (*showMarker)(const char* text));

// What a refill leaves its front end to act on.
struct RefillStatus {
    bool recordingFailed;  // a write of the armed recording failed: finish it with FinishRecording
    bool scorePlaying;     // a score still plays after this buffer's step
};

// One turn of the buffer cycle (RefillBuffer) and the check after it. Allocates nothing, takes no
// lock and never blocks beyond the recorder's write. A front end that renders its buffers a piece
// at a time (the page) calls the turn's parts instead (BeginRefill, RefillFrames, EndRefill,
// through a piece adapter, audio/block_adapter.h) and asks RecordingFailed after EndRefill.
RefillStatus RefillPlayback(int16_t* block);
// The same with inputs inside the buffer, applied at their frames (audio/buffer_cycle.h).
struct BufferInputs;
RefillStatus RefillPlaybackWithInputs(int16_t* block, const BufferInputs& inputs);

// Stopping: the armed recording finished (see FinishRecording) and the markers shown nowhere.
Finished StopPlaybackHost();
