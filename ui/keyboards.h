// The three drawn 88-key keyboards: key tables, rectangles, hit test, mouse and paint.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr int WhiteKeyCount = 52;
constexpr int BlackKeyCount = 36;

extern const int32_t whiteKeyNotes[WhiteKeyCount];
extern const int32_t blackKeyNotes[BlackKeyCount];
extern const int32_t blackKeySlots[BlackKeyCount];  // the white key just left of each black key

extern RECT whiteKeyRects[3][WhiteKeyCount];
extern RECT blackKeyRects[3][BlackKeyCount];

struct KeyHit {
    int row;
    int note;
};

void BuildKeyboardGeometry();

// The key under the point in rows firstRow to 2: black keys first, edges included.
bool HitTestKeys(int x, int y, int firstRow, KeyHit* hit);

void OnLButtonDown(HWND window, int x, int y);
void OnLButtonUp(HWND window, int x, int y);
void OnRButtonDown(HWND window, int x, int y);
void OnMouseMove(HWND window, int x, int y);
void OnPaint(HWND window);
