// Windows side: the control panel, the child controls of the main window (as ui/panel_layout.h
// lays them out) and their two handlers.
#pragma once

#include <windows.h>

void CreateControlPanel(HWND window, HINSTANCE instance);
void OnCommand(HWND window, int id, HWND control, UINT code);
void OnHScroll(HWND window, HWND trackbar, UINT code);
