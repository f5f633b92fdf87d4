// The record box's side of the WAV recorder: arming, finalising, and reporting a failure.
#pragma once

#include <windows.h>

// The record box was clicked: a ticked box starts a new recording, a clear one finalises it.
// The focus goes back to the main window.
void ToggleRecording(HWND window, HWND checkBox);

// After a block was written: a recording whose file failed is finalised, the box cleared and
// the reason posted to the main window, to be shown once the refill is over.
void CheckRecordingAfterWrite();

// Finalises and releases the recorder, if there is one.
void FinishRecording();

// Shows the reason a recording stopped (the posted notice of CheckRecordingAfterWrite).
void OnRecordFailed(HWND window);
