// Portable: the three drawn 88-key keyboards as geometry: the note of each key, the rectangle of
// each key in client coordinates, the key under a point, and what a paint draws. No platform
// headers here.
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

// The colours a paint uses, 0xRRGGBB.
enum KeyFill : int32_t { BlackFill = 0, WhiteFill = 1 };
constexpr int KeyFillCount = 2;
extern const uint32_t keyFillColours[KeyFillCount];
constexpr uint32_t KeyBorderColour = 0x000000;

// One key as a paint draws it: its rectangle filled with its colour, with a one-pixel border of
// KeyBorderColour along the inside of its edges, the right and bottom edges left outside (as a
// Windows Rectangle call draws it).
struct PaintedKey {
    KeyRect rect;
    KeyFill fill;
};

constexpr int PaintedKeyCount = RowCount * (WhiteKeyCount + BlackKeyCount);

// The keys in the order they are drawn, later ones over earlier ones: the white keys of the three
// rows, then the black keys on top. A key lit in noteFlags is drawn in the other colour: a lit
// white key black, a lit black key white.
void PaintContent(const int32_t (&noteFlags)[RowCount][NoteCount], PaintedKey (&keys)[PaintedKeyCount]);
