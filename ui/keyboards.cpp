// Windows side: unpacks the mouse messages, takes the focus, paints the three keyboards.
#include "ui/keyboards.h"

#include "app/synth_state.h"
#include "ui/note_input.h"

namespace {

void Repaint(HWND window)
{
    // FALSE skips erasing the background, which avoids flicker; OnPaint draws over the old keys
    // anyway.
    InvalidateRect(window, nullptr, FALSE);
}

}  // namespace

void OnLButtonDown(HWND window, int x, int y)
{
    // PressLeftButton makes the same test, but it is needed here as well so that a click during a
    // score leaves the focus alone.
    if (!LeftButtonLive())
        return;
    // Taken even if the click misses the keys, so clicking the bare window returns the computer
    // keyboard to playing notes.
    SetFocus(window);
    if (PressLeftButton(x, y))
        Repaint(window);
}

void OnLButtonUp(HWND window, int x, int y)
{
    if (ReleaseLeftButton(x, y))
        Repaint(window);
}

void OnRButtonDown(HWND window, int x, int y)
{
    if (PressRightButton(x, y))
        Repaint(window);
}

// Dragging has no effect: a held mouse note stays the same until the button comes up.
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
            const KeyRect& key = whiteKeyRects[r][j];
            Rectangle(dc, key.left, key.top, key.right, key.bottom);
        }
    }
    // Black keys are drawn after the white ones they overlap. A lit key takes the opposite colour
    // in both loops.
    for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < BlackKeyCount; ++j) {
            SelectObject(dc, synth.noteFlags[r][blackKeyNotes[j]] != 0 ? whiteBrush : blackBrush);
            const KeyRect& key = blackKeyRects[r][j];
            Rectangle(dc, key.left, key.top, key.right, key.bottom);
        }
    }

    // A pen or brush must not be deleted while selected into a device context, so the saved ones
    // go back first.
    SelectObject(dc, savedPen);
    SelectObject(dc, savedBrush);
    DeleteObject(pen);
    DeleteObject(blackBrush);
    DeleteObject(whiteBrush);
    EndPaint(window, &paint);
}
