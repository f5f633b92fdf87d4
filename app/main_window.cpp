// Windows side: the main window and its window procedure, which only unpacks and dispatches.
#include "app/main_window.h"

#include <commctrl.h>
#include <ctime>

#include "app/synth_state.h"
#include "audio/audio_out.h"
#include "record/record_win.h"
#include "score/score_win.h"
#include "score/sequencer.h"
#include "synth/random.h"
#include "ui/control_panel.h"
#include "ui/key_input.h"
#include "ui/keyboards.h"

void LoadCommonControls()
{
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES;  // msctls_trackbar32 and msctls_statusbar32
    InitCommonControlsEx(&controls);
}

// The return value is the class atom, which is 0 when registration fails; WinMain tests for that.
int RegisterMainClass(HINSTANCE instance, WNDPROC windowProcedure, const char* className)
{
    WNDCLASSA windowClass = {};
    // These two styles invalidate the whole client area when its width or height changes, so
    // WM_PAINT redraws all of it and not just the newly exposed strip.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    return RegisterClassA(&windowClass);
}

int CreateMainWindow(HINSTANCE instance, int showCommand, const char* className)
{
    // 932 by 640 is the outer size, with caption and borders, so the client area is smaller.
    // WM_CREATE arrives during this call, so OnCreate has already run when the handle comes back.
    HWND window = CreateWindowExA(0, className, "Dorvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 932, 640, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 0;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return 1;
}

bool OnCreate(HWND window, const CREATESTRUCTA* createParameters)
{
    synth.recorder = nullptr;
    synth.mainWindow = window;
    synth.nextVoice = 0;
    synth.activeVoices = 0;
    markerSink = ShowMarker;

    // The tables and controls are built before OpenAudio queues the first blocks, because each
    // finished block comes back to this window as a message that triggers a refill from the shared
    // state.
    BuildKeyMap();
    BuildKeyboardGeometry();
    CreateControlPanel(window, createParameters->hInstance);
    RandomSeed(static_cast<uint32_t>(std::time(nullptr)));
    OpenAudio(window);
    return true;
}

void OnClose(HWND window)
{
    // The audio goes first: once CloseAudio has cleared the device handle, OnBufferDone returns
    // early, so no refill can write to the recording while it is being finished.
    CloseAudio();
    // A recording still armed is finalised, so its header holds the true sizes.
    FinishRecording();
    DestroyWindow(window);
}

void OnDestroy(HWND)
{
    // Posts WM_QUIT, which ends the loop in WinMain with exit code 0.
    PostQuitMessage(0);
}

namespace {

// A 16-bit field as a signed value.
int SignExtend16(uintptr_t field)
{
    // Coordinates can be negative, for example on a monitor left of the primary one or while the
    // mouse is captured. 0xFFFB is 65531, at least 0x8000, so it becomes 65531 - 65536 = -5.
    int value = static_cast<int>(field & 0xFFFF);
    return value >= 0x8000 ? value - 0x10000 : value;
}

// Client coordinates from a mouse message: the low and high 16 bits, sign-extended.
int PointX(LPARAM lParam)
{
    return SignExtend16(static_cast<uintptr_t>(lParam));
}

int PointY(LPARAM lParam)
{
    return SignExtend16(static_cast<uintptr_t>(lParam) >> 16);
}

UINT High16(uintptr_t value)
{
    return static_cast<UINT>((value >> 16) & 0xFFFF);
}

UINT Low16(uintptr_t value)
{
    return static_cast<UINT>(value & 0xFFFF);
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // Returning -1 from WM_CREATE makes Windows destroy the window and CreateWindowExA return
        // null.
        return OnCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam)) ? 0 : -1;
    case WM_DESTROY: OnDestroy(window); return 0;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_CLOSE: OnClose(window); return 0;
    // The high half of lParam holds the scan code and key flags; its bit 0x4000 is set when the
    // key was already down, which marks an auto-repeat.
    case WM_KEYDOWN: OnKey(window, wParam, true, High16(static_cast<uintptr_t>(lParam))); return 0;
    case WM_KEYUP: OnKey(window, wParam, false, High16(static_cast<uintptr_t>(lParam))); return 0;
    case WM_COMMAND:
        // For a control's notification, the low half of wParam is the control id, the high half
        // the notification code, and lParam the control's handle.
        OnCommand(window, static_cast<int>(Low16(wParam)), reinterpret_cast<HWND>(lParam), High16(wParam));
        return 0;
    case WM_HSCROLL: OnHScroll(window, reinterpret_cast<HWND>(lParam), Low16(wParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(window, PointX(lParam), PointY(lParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(window, PointX(lParam), PointY(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(window, PointX(lParam), PointY(lParam)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(window, PointX(lParam), PointY(lParam)); return 0;
    case MM_WOM_DONE: OnBufferDone(reinterpret_cast<WAVEHDR*>(lParam)); return 0;
    case WM_RECORDFAILED: OnRecordFailed(window); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
