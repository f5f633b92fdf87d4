// Portable: the three drawn 88-key keyboards as geometry: the note of each key, the rectangle of
// each key in client coordinates, and the key under a point. No platform headers here.
#pragma once

#include <cstdint>

#include "app/synth_state.h"

constexpr int WhiteKeyCount = 52;
constexpr int BlackKeyCount = 36;

extern const int32_t whiteKeyNotes[WhiteKeyCount];
extern const int32_t blackKeyNotes[BlackKeyCount];
extern const int32_t blackKeySlots[BlackKeyCount];  // the white key just left of each black key

// A key's rectangle, all four edges belonging to it; the fields of a Windows RECT, in its order.
struct KeyRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

extern KeyRect whiteKeyRects[RowCount][WhiteKeyCount];
extern KeyRect blackKeyRects[RowCount][BlackKeyCount];

struct KeyHit {
    int row;
    int note;
};

void BuildKeyboardGeometry();

// The key under the point in rows firstRow to 2: black keys first, edges included.
bool HitTestKeys(int x, int y, int firstRow, KeyHit* hit);
