// The score box and the status bar: the window's side of score playback.
#pragma once

#include <windows.h>

// Reads the score box (control 1501) into the score text and parses it; true for a valid score.
bool ParseScore(HWND window);

// "Play": a valid score plays from its first step; an invalid one changes nothing more.
void StartPlayback(HWND window);

// Shows a marker text as the status bar's simple-mode text.
void ShowMarker(const char* text);
