// Windows side: the computer keyboard's key messages, and the key-code label they write. The note
// rules themselves are portable (ui/note_input.h).
#pragma once

#include <windows.h>

#include "ui/note_input.h"

// A key message: virtualKey is the message's wParam, keyFlags the high 16 bits of its lParam.
void OnKey(HWND window, WPARAM virtualKey, bool isDown, UINT keyFlags);

// The keyboard focus left the main window, for one of its controls or another program: the keys
// held now will send their key-ups there, so their notes are released here.
void OnKillFocus(HWND window);
