/*
 * Starts and stops the WAV recording and tells the user why one failed. synth.recorder holds the
 * armed recorder and is null otherwise. A write failure passes through failureText: the reason is
 * saved, the recorder deleted, the box cleared, and the posted message shows the text later.
 */
#include "record/record_win.h"

#include <cstdio>

#include "app/control_ids.h"
#include "app/main_window.h"
#include "app/synth_state.h"
#include "record/wave_io.h"

namespace {

// Why the last recording stopped, kept until it is shown.
char failureText[256];

// Copies the text because ErrorText points into the recorder's own buffer, so this must run before
// the recorder is deleted.
void KeepFailureText(const WaveIo& recorder, const char* fallback)
{
    const char* reason = recorder.ErrorText();
    std::snprintf(failureText, sizeof failureText, "%s", reason != nullptr ? reason : fallback);
}

}  // namespace

void FinishRecording()
{
    // The destructor finalises the header and closes the file; deleting null does nothing.
    delete synth.recorder;
    synth.recorder = nullptr;
}

void ToggleRecording(HWND window, HWND checkBox)
{
    if (SendMessageA(checkBox, BM_GETCHECK, 0, 0) != 0) {
        // A recording already armed goes on; a second one would leave the first unfinished.
        if (synth.recorder == nullptr) {
            WaveIo* recorder = new WaveIo();
            if (recorder->stream == nullptr || recorder->ErrorText() != nullptr) {
                KeepFailureText(*recorder, "The recording file could not be created.");
                delete recorder;
                SendMessageA(checkBox, BM_SETCHECK, BST_UNCHECKED, 0);
                MessageBoxA(window, failureText, "RecordError", MB_OK);
            } else {
                synth.recorder = recorder;
                // The constructor's header already holds the default 44100; the rewrite after the
                // first block stores this rate.
                synth.recorder->sampleRate = SampleRate;
            }
        }
    } else {
        FinishRecording();
    }
    SetFocus(window);
}

void CheckRecordingAfterWrite()
{
    if (synth.recorder == nullptr || synth.recorder->ErrorText() == nullptr)
        return;
    KeepFailureText(*synth.recorder, "The recording could not be written.");
    FinishRecording();
    HWND window = static_cast<HWND>(synth.mainWindow);
    // BM_SETCHECK sends no click notification, so ToggleRecording is not triggered.
    SendMessageA(GetDlgItem(window, RecordBoxId), BM_SETCHECK, BST_UNCHECKED, 0);
    PostMessageA(window, WM_RECORDFAILED, 0, 0);
}

void OnRecordFailed(HWND window)
{
    MessageBoxA(window, failureText, "RecordError", MB_OK);
}
