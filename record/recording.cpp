#include "record/recording.h"

#include <cstdio>

#include "app/synth_state.h"
#include "record/wave_io.h"

// Which buffers the armed recorder takes (recording.h): written by ArmRecording and
// FinishRecording; read by every refill (RefillBuffer, audio/buffer_cycle.cpp).
RecordedBuffers recordedBuffers = RecordedBuffers::WhileScorePlays;

bool BufferRecorded(RecordedBuffers buffers)
{
    return buffers == RecordedBuffers::Every || synth.sequencerRunning != 0;
}
// The last recording's file, size and failure (recording.h): written by ArmRecording,
// FinishRecording and a failed write of the refill; read by the record box's message
// (record_win.cpp) and the page (web/dorvane_web.cpp).
RecordingOutcome lastRecording = {};

namespace {

void KeepFailure(const WaveIo& recorder)
{
    const char* reason = recorder.ErrorText();
    std::snprintf(lastRecording.failure, sizeof lastRecording.failure, "%s", reason != nullptr ? reason : "");
}

}  // namespace

bool ArmRecording(const char* path, RecordedBuffers buffers)
{
    if (synth.recorder != nullptr)
        return true;
    WaveIo* recorder = path != nullptr ? new WaveIo(path) : new WaveIo();
    std::snprintf(lastRecording.path, sizeof lastRecording.path, "%s", recorder->Path());
    lastRecording.dataBytes = 0;
    if (recorder->stream == nullptr || recorder->ErrorText() != nullptr) {
        KeepFailure(*recorder);
        delete recorder;
        return false;
    }
    recorder->sampleRate = SampleRate;
    recordedBuffers = buffers;
    synth.recorder = recorder;
    return true;
}

bool RecordingFailed()
{
    return synth.recorder != nullptr && synth.recorder->ErrorText() != nullptr;
}

Finished FinishRecording()
{
    WaveIo* recorder = synth.recorder;
    if (recorder == nullptr)
        return Finished::Nothing;
    synth.recorder = nullptr;
    recordedBuffers = RecordedBuffers::WhileScorePlays;
    const bool whole = recorder->Finalise();
    lastRecording.dataBytes = recorder->DataBytes();
    if (!whole)
        KeepFailure(*recorder);
    delete recorder;
    return whole ? Finished::Whole : Finished::Cut;
}
