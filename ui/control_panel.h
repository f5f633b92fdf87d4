// Windows side: the control panel, the child controls of the main window and their two handlers.
#pragma once

#include <windows.h>

constexpr int ChildWindowCount = 46;

// One child window of the panel, as created.
struct ChildWindowSetup {
    const char* className;
    const char* text;  // Shift-JIS; null for none
    DWORD style;       // beyond WS_CHILD | WS_VISIBLE
    int x, y, width, height;
    int id;  // 0 for a label without one
};

// The 46 child windows in creation order.
extern const ChildWindowSetup childWindows[ChildWindowCount];

// The six items of each waveform list, Shift-JIS, in Waveform order.
extern const char* const waveformNames[6];

void CreateControlPanel(HWND window, HINSTANCE instance);
void OnCommand(HWND window, int id, HWND control, UINT code);
void OnHScroll(HWND window, HWND trackbar, UINT code);
