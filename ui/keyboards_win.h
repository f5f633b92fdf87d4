// Windows side: the drawn keyboards' mouse messages and their painting. The key tables, the
// rectangles and the hit test (ui/key_geometry.h) and the note rules (ui/note_input.h) are portable.
#pragma once

#include <windows.h>

#include "ui/key_geometry.h"

void OnLButtonDown(HWND window, int x, int y);
void OnLButtonUp(HWND window, int x, int y);
// WM_CAPTURECHANGED: the mouse capture that a held key took has gone to another window.
void OnCaptureChanged(HWND window);
void OnRButtonDown(HWND window, int x, int y);
void OnMouseMove(HWND window, int x, int y);
void OnPaint(HWND window);
