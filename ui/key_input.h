// The computer keyboard as an instrument: 49 keys of a JIS layout, notes 36 to 84.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr int KeyMapSize = 256;
constexpr int KeyCount = 49;
constexpr int LowestKeyboardNote = 36;

// Key index (0..48, note = index + 36) by virtual-key code, or -1 for a key that plays nothing.
extern int32_t keyMap[KeyMapSize];

// The virtual-key code of each key index, low note first.
extern const uint8_t keyCodes[KeyCount];

void BuildKeyMap();

// A key message: virtualKey is the message's wParam, keyFlags the high 16 bits of its lParam.
void OnKey(HWND window, WPARAM virtualKey, bool isDown, UINT keyFlags);
