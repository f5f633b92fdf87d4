// Windows side: unpacks a key message, writes the key-code label, asks for the repaint.
#include "ui/key_input_win.h"

#include "app/control_ids.h"

namespace {

constexpr UINT RepeatMask = 0xC000;
constexpr UINT RepeatedKeyDown = 0x4000;  // was already down, not a release

void ShowKeyCode(HWND window, WPARAM virtualKey, bool isDown)
{
    char text[KeyCodeLabelSize];
    KeyCodeLabelText(static_cast<unsigned long long>(virtualKey), isDown, text);
    SetWindowTextA(GetDlgItem(window, KeyCodeLabelId), text);
}

}  // namespace

void OnKey(HWND window, WPARAM virtualKey, bool isDown, UINT keyFlags)
{
    ShowKeyCode(window, virtualKey, isDown);
    // A code past the map's range plays nothing, whatever its low bits.
    int code = virtualKey < static_cast<WPARAM>(KeyMapSize) ? static_cast<int>(virtualKey) : -1;
    bool isRepeat = (keyFlags & RepeatMask) == RepeatedKeyDown;
    if (PlayKey(code, isDown, isRepeat))
        InvalidateRect(window, nullptr, FALSE);
}

void OnKillFocus(HWND window)
{
    if (ReleaseHeldKeys())
        InvalidateRect(window, nullptr, FALSE);
}
