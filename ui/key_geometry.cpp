/*
 * Lays out the drawn keyboards, finds the key under a point and lists the keys for a paint.
 * BuildKeyboardGeometry must run first: hit testing and painting both read the rectangles it
 * fills, which are all zero until then. The note tables run parallel to the rectangles, so one
 * index j gives a key's place and its note.
 */
#include "ui/key_geometry.h"

const int32_t whiteKeyNotes[WhiteKeyCount] = {
    9,  11, 12, 14, 16, 17, 19, 21, 23, 24, 26, 28, 29, 31, 33, 35, 36, 38,
    40, 41, 43, 45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69,
    71, 72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93, 95, 96,
};

const int32_t blackKeyNotes[BlackKeyCount] = {
    10, 13, 15, 18, 20, 22, 25, 27, 30, 32, 34, 37, 39, 42, 44, 46, 49, 51,
    54, 56, 58, 61, 63, 66, 68, 70, 73, 75, 78, 80, 82, 85, 87, 90, 92, 94,
};

// Black key 0, note 10, has slot 0: it sits between white keys 0 and 1, notes 9 and 11.
const int32_t blackKeySlots[BlackKeyCount] = {
    0,  2,  3,  5,  6,  7,  9,  10, 12, 13, 14, 16, 17, 19, 20, 21, 23, 24,
    26, 27, 28, 30, 31, 33, 34, 35, 37, 38, 40, 41, 42, 44, 45, 47, 48, 49,
};

const uint32_t keyFillColours[KeyFillCount] = {0x000000, 0xFFFFFF};

// The drawn keys' rectangles: written once by BuildKeyboardGeometry as the window or the page
// starts; read by the hit test, PaintContent and the page's key places (web/input_web.cpp).
KeyRect whiteKeyRects[RowCount][WhiteKeyCount];
KeyRect blackKeyRects[RowCount][BlackKeyCount];

namespace {

bool Contains(const KeyRect& rect, int x, int y)
{
    return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
}

}  // namespace

void BuildKeyboardGeometry()
{
    for (int r = 0; r < RowCount; ++r) {
        for (int j = 0; j < BlackKeyCount; ++j) {
            int a = blackKeySlots[j];
            // White keys are 16 wide, so the joint right of slot 0 is at 50 + 16 = 66; the black
            // key from 59 to 73 reaches 7 to each side of it. Rows repeat every 60.
            blackKeyRects[r][j] = KeyRect{59 + 16 * a, 360 + 60 * r, 73 + 16 * a, 390 + 60 * r};
        }
    }
    for (int r = 0; r < RowCount; ++r) {
        for (int j = 0; j < WhiteKeyCount; ++j)
            whiteKeyRects[r][j] = KeyRect{50 + 16 * j, 360 + 60 * r, 66 + 16 * j, 410 + 60 * r};
    }
}

// Black keys go first because they overlap the white ones: in row 0, (60, 370) gives note 10,
// while (60, 400), below the black key, gives note 9. Neighbouring white keys share an edge, and
// there the left one wins. On a miss *hit is left unchanged.
bool HitTestKeys(int x, int y, int firstRow, KeyHit* hit)
{
    for (int r = firstRow; r < RowCount; ++r) {
        for (int j = 0; j < BlackKeyCount; ++j) {
            if (Contains(blackKeyRects[r][j], x, y)) {
                *hit = KeyHit{r, blackKeyNotes[j]};
                return true;
            }
        }
    }
    for (int r = firstRow; r < RowCount; ++r) {
        for (int j = 0; j < WhiteKeyCount; ++j) {
            if (Contains(whiteKeyRects[r][j], x, y)) {
                *hit = KeyHit{r, whiteKeyNotes[j]};
                return true;
            }
        }
    }
    return false;
}

void PaintContent(const int32_t (&noteFlags)[RowCount][NoteCount], PaintedKey (&keys)[PaintedKeyCount])
{
    int k = 0;
    for (int r = 0; r < RowCount; ++r) {
        for (int j = 0; j < WhiteKeyCount; ++j)
            keys[k++] = PaintedKey{whiteKeyRects[r][j], noteFlags[r][whiteKeyNotes[j]] != 0 ? BlackFill : WhiteFill};
    }
    for (int r = 0; r < RowCount; ++r) {
        for (int j = 0; j < BlackKeyCount; ++j)
            keys[k++] = PaintedKey{blackKeyRects[r][j], noteFlags[r][blackKeyNotes[j]] != 0 ? WhiteFill : BlackFill};
    }
}
