#include "ui/keyboards.h"

#include "app/synth_state.h"

const int32_t whiteKeyNotes[WhiteKeyCount] = {
    9,  11, 12, 14, 16, 17, 19, 21, 23, 24, 26, 28, 29, 31, 33, 35, 36, 38,
    40, 41, 43, 45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69,
    71, 72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93, 95, 96,
};

const int32_t blackKeyNotes[BlackKeyCount] = {
    10, 13, 15, 18, 20, 22, 25, 27, 30, 32, 34, 37, 39, 42, 44, 46, 49, 51,
    54, 56, 58, 61, 63, 66, 68, 70, 73, 75, 78, 80, 82, 85, 87, 90, 92, 94,
};

const int32_t blackKeySlots[BlackKeyCount] = {
    0,  2,  3,  5,  6,  7,  9,  10, 12, 13, 14, 16, 17, 19, 20, 21, 23, 24,
    26, 27, 28, 30, 31, 33, 34, 35, 37, 38, 40, 41, 42, 44, 45, 47, 48, 49,
};

RECT whiteKeyRects[3][WhiteKeyCount];
RECT blackKeyRects[3][BlackKeyCount];

namespace {

bool Contains(const RECT& rect, int x, int y)
{
    return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
}

void Repaint(HWND window)
{
    InvalidateRect(window, nullptr, FALSE);
}

}  // namespace

void BuildKeyboardGeometry()
{
    for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < BlackKeyCount; ++j) {
            int a = blackKeySlots[j];
            blackKeyRects[r][j] = RECT{59 + 16 * a, 360 + 60 * r, 73 + 16 * a, 390 + 60 * r};
        }
    }
    for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < WhiteKeyCount; ++j)
            whiteKeyRects[r][j] = RECT{50 + 16 * j, 360 + 60 * r, 66 + 16 * j, 410 + 60 * r};
    }
}

bool HitTestKeys(int x, int y, int firstRow, KeyHit* hit)
{
    for (int r = firstRow; r < 3; ++r) {
        for (int j = 0; j < BlackKeyCount; ++j) {
            if (Contains(blackKeyRects[r][j], x, y)) {
                *hit = KeyHit{r, blackKeyNotes[j]};
                return true;
            }
        }
    }
    for (int r = firstRow; r < 3; ++r) {
        for (int j = 0; j < WhiteKeyCount; ++j) {
            if (Contains(whiteKeyRects[r][j], x, y)) {
                *hit = KeyHit{r, whiteKeyNotes[j]};
                return true;
            }
        }
    }
    return false;
}

void OnLButtonDown(HWND window, int x, int y)
{
    if (synth.sequencerRunning != 0)
        return;
    SetFocus(window);
    KeyHit hit;
    if (!HitTestKeys(x, y, Play, &hit))
        return;
    synth.noteFlags[hit.row][hit.note] = 1;
    synth.soundActive = 1;
    if (hit.row == Play) {
        StartVoice(synth.voices[synth.nextVoice], hit.note);
        synth.mouseVoiceHeld = 1;
    }
    Repaint(window);
}

void OnLButtonUp(HWND window, int x, int y)
{
    if (synth.sequencerRunning != 0)
        return;
    if (synth.mouseVoiceHeld != 0) {
        Voice& voice = synth.voices[synth.nextVoice];
        ReleaseVoice(voice);
        synth.mouseVoiceHeld = 0;
        // The slot may hold a score note by now; only a note of the table has a flag.
        if (voice.note >= 0 && voice.note < NoteCount)
            synth.noteFlags[Play][voice.note] = 0;
        Repaint(window);
        return;
    }
    KeyHit hit;
    if (HitTestKeys(x, y, FrequencyModulation, &hit)) {
        synth.noteFlags[hit.row][hit.note] = 0;
        Repaint(window);
    }
}

void OnRButtonDown(HWND window, int x, int y)
{
    KeyHit hit;
    if (!HitTestKeys(x, y, FrequencyModulation, &hit))
        return;
    int32_t& flag = synth.noteFlags[hit.row][hit.note];
    flag = flag == 0 ? 1 : 0;
    Repaint(window);
}

void OnMouseMove(HWND, int, int)
{
}

void OnPaint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HBRUSH blackBrush = CreateSolidBrush(RGB(0, 0, 0));
    HBRUSH whiteBrush = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ savedPen = SelectObject(dc, pen);
    HGDIOBJ savedBrush = SelectObject(dc, whiteBrush);

    for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < WhiteKeyCount; ++j) {
            SelectObject(dc, synth.noteFlags[r][whiteKeyNotes[j]] != 0 ? blackBrush : whiteBrush);
            const RECT& key = whiteKeyRects[r][j];
            Rectangle(dc, key.left, key.top, key.right, key.bottom);
        }
    }
    for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < BlackKeyCount; ++j) {
            SelectObject(dc, synth.noteFlags[r][blackKeyNotes[j]] != 0 ? whiteBrush : blackBrush);
            const RECT& key = blackKeyRects[r][j];
            Rectangle(dc, key.left, key.top, key.right, key.bottom);
        }
    }

    SelectObject(dc, savedPen);
    SelectObject(dc, savedBrush);
    DeleteObject(pen);
    DeleteObject(blackBrush);
    DeleteObject(whiteBrush);
    EndPaint(window, &paint);
}
