// Windows side: the computer keyboard's key messages, and the key-code label they write. The note
// rules themselves are portable (ui/note_input.h).
#pragma once

#include <windows.h>

#include "ui/note_input.h"

// A key message: virtualKey is the message's wParam, keyFlags the high 16 bits of its lParam.
void OnKey(HWND window, WPARAM virtualKey, bool isDown, UINT keyFlags);
