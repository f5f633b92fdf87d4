// Windows side: the control panel, the child controls of the main window (as ui/panel_layout.h
// lays them out), the trackbars' handler and the waveform lists'.
#pragma once

#include <windows.h>

void CreateControlPanel(HWND window, HINSTANCE instance);
// A notice from control id: a new selection in a waveform list sets its row's waveform; a notice
// from any other control changes nothing.
void OnWaveformList(HWND window, int id, HWND control, UINT code);
void OnHScroll(HWND window, HWND trackbar, UINT code);
