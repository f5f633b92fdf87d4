#include "record/record_win.h"

#include "app/control_ids.h"
#include "record/recording.h"

namespace {

// Why the last recording could not start or stopped, as its recorder said, else fallback.
const char* FailureText(const char* fallback)
{
    return lastRecording.failure[0] != '\0' ? lastRecording.failure : fallback;
}

}  // namespace

void ToggleRecording(HWND window, HWND checkBox)
{
    if (SendMessageA(checkBox, BM_GETCHECK, 0, 0) != 0) {
        // A recording already armed goes on; a second one would leave the first unfinished.
        if (!ArmRecording(nullptr, RecordedBuffers::WhileScorePlays)) {
            SendMessageA(checkBox, BM_SETCHECK, BST_UNCHECKED, 0);
            MessageBoxA(window, FailureText("The recording file could not be created."), "RecordError", MB_OK);
        }
    } else {
        FinishRecording();
    }
    SetFocus(window);
}

void StopFailedRecording(HWND window)
{
    FinishRecording();
    SendMessageA(GetDlgItem(window, RecordBoxId), BM_SETCHECK, BST_UNCHECKED, 0);
}

void OnRecordFailed(HWND window)
{
    MessageBoxA(window, FailureText("The recording could not be written."), "RecordError", MB_OK);
}
