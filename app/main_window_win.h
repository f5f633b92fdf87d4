// Windows side: the main window, its class registration and creation, the window procedure and
// its own handlers.
#pragma once

#include <windows.h>

// Registers the trackbar and status-bar classes of the common controls; call before
// CreateMainWindow.
void LoadCommonControls();

// The class atom as an int, non-zero on success.
int RegisterMainClass(HINSTANCE instance, WNDPROC windowProcedure, const char* className);

// Creates, shows and paints the main window; 1 on success, 0 if there is no window.
int CreateMainWindow(HINSTANCE instance, int showCommand, const char* className);

// Start-up as WinMain makes it: registers the class when registerClass says so, then creates,
// shows and paints the window. False when either cannot be made, after saying why in a message box
// (where one can still be shown) and on standard error.
bool StartMainWindow(HINSTANCE instance, bool registerClass, int showCommand, const char* className,
                     WNDPROC windowProcedure);

// The process's exit status when the window could not be started.
constexpr int StartFailedStatus = 1;

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool OnCreate(HWND window, const CREATESTRUCTA* createParameters);
void OnClose(HWND window);
void OnDestroy(HWND window);
// A notice from a child control: the record box, "Play", "Stop" or a waveform list.
void OnCommand(HWND window, int id, HWND control, UINT code);

// Posted by the sound refill when a recording had to be stopped; shows the reason outside it.
constexpr UINT WM_RECORDFAILED = WM_APP + 1;
