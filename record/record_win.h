// The record box's side of the armed recording (record/recording.h): arming, finishing, and
// showing why a recording could not start or stopped.
#pragma once

#include <windows.h>

// The record box was clicked: a ticked box starts a new recording, a clear one finalises it.
// The focus goes back to the main window.
void ToggleRecording(HWND window, HWND checkBox);

// A recording whose write failed: finalised at once and the box of the window cleared; its reason
// waits for OnRecordFailed.
void StopFailedRecording(HWND window);

// Shows the reason the last recording stopped.
void OnRecordFailed(HWND window);
