// The armed recording: the recorder the buffer cycle writes to (synth.recorder), armed, checked and
// finished the same way by the window's record box, the page's and dorvane-render's output file.
// The recording's part of the playback host (audio/playback_host.h). Portable.
#pragma once

#include <cstdint>

// Which buffers an armed recorder takes: the record box's, those of the steps a score plays but the
// one that ends it; or every buffer refilled, dorvane-render's --tail.
enum class RecordedBuffers { WhileScorePlays, Every };

// What the recorder takes, read by every refill; WhileScorePlays unless a recording armed for
// Every is going on.
extern RecordedBuffers recordedBuffers;

// Whether the buffer just refilled is one that a recorder taking these buffers takes: every one,
// or one whose step left the score still playing.
bool BufferRecorded(RecordedBuffers buffers);

// The last recording that was armed or tried, as it was finished or refused. Kept until the next.
struct RecordingOutcome {
    char path[64 + 4096];  // its file's name, as created or as tried
    uint32_t dataBytes;    // the sample data in the file when it was finished
    // Why the last recording that failed could not be created or written, as its recorder said
    // (empty when it said nothing); kept until another one fails.
    char failure[256];
};
extern RecordingOutcome lastRecording;

// Arms a recorder writing to path, or to a new file named after the current time when path is
// null, at SampleRate, taking buffers from the next refill on. True once it is armed, and while
// one is armed already (that one goes on). False when its file cannot be created: lastRecording
// says why.
bool ArmRecording(const char* path, RecordedBuffers buffers);

// True once a write of the armed recording has failed; it then writes nothing more until it is
// finished.
bool RecordingFailed();

enum class Finished { Nothing, Whole, Cut };

// Finalises the armed recording and releases its recorder; no recorder is armed afterwards.
// Whole when every write went through, Cut when one failed (lastRecording says why); Nothing when
// no recording was armed.
Finished FinishRecording();
