// Windows side: unpacks the mouse messages, takes the focus, paints the three keyboards as
// PaintContent (ui/key_geometry.h) describes them.
#include "ui/keyboards_win.h"

#include "app/synth_state.h"
#include "ui/note_input.h"

namespace {

void Repaint(HWND window)
{
    InvalidateRect(window, nullptr, FALSE);
}

COLORREF ColourRef(uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

void OnLButtonDown(HWND window, int x, int y)
{
    if (!LeftButtonLive())
        return;
    SetFocus(window);
    if (PressLeftButton(x, y))
        Repaint(window);
    // While the button holds a key's note, its release comes to this window wherever the pointer
    // has gone by then.
    if (synth.mouseVoiceHeld != 0)
        SetCapture(window);
}

void OnLButtonUp(HWND window, int x, int y)
{
    if (ReleaseLeftButton(x, y))
        Repaint(window);
    if (GetCapture() == window)
        ReleaseCapture();
}

void OnCaptureChanged(HWND window)
{
    // The capture was taken away (a message box, another program, the system) before the button
    // came up, so its release will not arrive here: the held note is let go as the release would.
    if (synth.mouseVoiceHeld != 0 && ReleaseLeftButton(-1, -1))
        Repaint(window);
}

void OnRButtonDown(HWND window, int x, int y)
{
    if (PressRightButton(x, y))
        Repaint(window);
}

void OnMouseMove(HWND, int, int)
{
}

void OnPaint(HWND window)
{
    static PaintedKey keys[PaintedKeyCount];
    PaintContent(synth.noteFlags, keys);

    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HPEN pen = CreatePen(PS_SOLID, 1, ColourRef(KeyBorderColour));
    HBRUSH brushes[KeyFillCount];
    for (int f = 0; f < KeyFillCount; ++f)
        brushes[f] = CreateSolidBrush(ColourRef(keyFillColours[f]));
    HGDIOBJ savedPen = SelectObject(dc, pen);
    HGDIOBJ savedBrush = SelectObject(dc, brushes[WhiteFill]);

    for (const PaintedKey& key : keys) {
        SelectObject(dc, brushes[key.fill]);
        Rectangle(dc, key.rect.left, key.rect.top, key.rect.right, key.rect.bottom);
    }

    SelectObject(dc, savedPen);
    SelectObject(dc, savedBrush);
    DeleteObject(pen);
    for (HBRUSH brush : brushes)
        DeleteObject(brush);
    EndPaint(window, &paint);
}
