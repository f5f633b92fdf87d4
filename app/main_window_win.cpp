// Windows side: the main window and its window procedure, which only unpacks and dispatches.
#include "app/main_window_win.h"

#include <commctrl.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "audio/audio_out_win.h"
#include "audio/playback_host.h"
#include "record/record_win.h"
#include "score/score_win.h"
#include "score/sequencer.h"
#include "synth/random.h"
#include "ui/control_panel_win.h"
#include "ui/key_input_win.h"
#include "ui/keyboards_win.h"
#include "ui/midi_devices_win.h"
#include "ui/sound_panel_win.h"

void LoadCommonControls()
{
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES;  // msctls_trackbar32 and msctls_statusbar32
    InitCommonControlsEx(&controls);
}

int RegisterMainClass(HINSTANCE instance, WNDPROC windowProcedure, const char* className)
{
    WNDCLASSA windowClass = {};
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
    HWND window = CreateWindowExA(0, className, "Dorvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 932, 640, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 0;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return 1;
}

namespace {

// What failed and the system's reason for the last error, in a message box and on standard error:
// without a desktop to show the box on (a display that went away, a desktop that did not come up),
// only the second is seen.
void ReportStartFailure(const char* what)
{
    const DWORD error = GetLastError();
    char reason[256] = "the system gave no reason";
    // In English where the system has it, as the rest of the line is, so that a terminal in any
    // code page shows it whole; else in the system's language.
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    if (error != 0 &&
        FormatMessageA(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reason, sizeof reason, nullptr) == 0 &&
        FormatMessageA(flags, nullptr, error, 0, reason, sizeof reason, nullptr) == 0)
        std::snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
    std::string text = std::string("Dorvane cannot start: ") + what + ": " + reason;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    MessageBoxA(nullptr, text.c_str(), "Dorvane", MB_OK | MB_ICONERROR);
}

}  // namespace

bool StartMainWindow(HINSTANCE instance, bool registerClass, int showCommand, const char* className,
                     WNDPROC windowProcedure)
{
    SetLastError(0);
    if (registerClass && RegisterMainClass(instance, windowProcedure, className) == 0) {
        ReportStartFailure("the window class could not be registered");
        return false;
    }
    SetLastError(0);
    if (CreateMainWindow(instance, showCommand, className) == 0) {
        ReportStartFailure("the window could not be created");
        return false;
    }
    return true;
}

namespace {

// After a refill whose recording write failed: the record box stops the recording at once; the
// reason is shown once the refill is over.
void StopRecordingAfterRefill()
{
    HWND window = static_cast<HWND>(synth.mainWindow);
    StopFailedRecording(window);
    PostMessageA(window, WM_RECORDFAILED, 0, 0);
}

}  // namespace

bool OnCreate(HWND window, const CREATESTRUCTA* createParameters)
{
    synth.mainWindow = window;
    StartPlaybackHost(ShowMarker);

    BuildKeyMap();
    BuildKeyboardGeometry();
    CreateControlPanel(window, createParameters->hInstance);
    RandomSeed(static_cast<uint32_t>(std::time(nullptr)));
    afterRecordingFailed = StopRecordingAfterRefill;
    OpenAudio(window);
    AddSoundCommands(window);
    // After the sound: a MIDI keyboard plays from the first message on.
    OpenMidiInputs(window);
    return true;
}

void OnClose(HWND window)
{
    CloseMidiInputs();
    CloseAudio();
    // A recording still armed is finalised, so its header holds the true sizes.
    StopPlaybackHost();
    DestroyWindow(window);
}

void OnCommand(HWND window, int id, HWND control, UINT code)
{
    switch (id) {
    case RecordBoxId: ToggleRecording(window, control); break;
    case PlayButtonId: StartPlayback(window); break;
    case StopButtonId: StopPlayback(); break;
    default: OnWaveformList(window, id, control, code); break;
    }
}

void OnDestroy(HWND)
{
    PostQuitMessage(0);
}

namespace {

// A 16-bit field as a signed value.
int SignExtend16(uintptr_t field)
{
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

// Byte n, from the lowest, of a short MIDI message packed into lParam: status, data1, data2.
uint8_t MidiByte(LPARAM lParam, int n)
{
    return static_cast<uint8_t>((static_cast<uintptr_t>(lParam) >> (8 * n)) & 0xFF);
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam)) ? 0 : -1;
    case WM_DESTROY: OnDestroy(window); return 0;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_CLOSE: OnClose(window); return 0;
    case WM_KEYDOWN: OnKey(window, wParam, true, High16(static_cast<uintptr_t>(lParam))); return 0;
    case WM_KEYUP: OnKey(window, wParam, false, High16(static_cast<uintptr_t>(lParam))); return 0;
    case WM_KILLFOCUS: OnKillFocus(window); return 0;
    case WM_COMMAND:
        // An item of the system menu's "Sounds" submenu may come as a command of no control.
        if (lParam == 0 && OnSoundMenuCommand(window, static_cast<UINT>(Low16(wParam))))
            return 0;
        OnCommand(window, static_cast<int>(Low16(wParam)), reinterpret_cast<HWND>(lParam), High16(wParam));
        return 0;
    case WM_HSCROLL: OnHScroll(window, reinterpret_cast<HWND>(lParam), Low16(wParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(window, PointX(lParam), PointY(lParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(window, PointX(lParam), PointY(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(window, PointX(lParam), PointY(lParam)); return 0;
    case WM_CAPTURECHANGED: OnCaptureChanged(window); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(window, PointX(lParam), PointY(lParam)); return 0;
    case MM_WOM_DONE: OnBufferDone(reinterpret_cast<WAVEHDR*>(lParam)); return 0;
    case MM_MIM_DATA: OnMidiData(window, MidiByte(lParam, 0), MidiByte(lParam, 1), MidiByte(lParam, 2)); return 0;
    case WM_DEVICECHANGE: OnDeviceChange(window); return TRUE;
    case WM_RECORDFAILED: OnRecordFailed(window); return 0;
    case WM_DROPFILES: OnDropFiles(window, reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_SYSCOMMAND:
        // Only the sound commands are this program's; the rest take the default processing.
        if (OnSysCommand(window, static_cast<UINT>(wParam & 0xFFF0)))
            return 0;
        return DefWindowProcA(window, message, wParam, lParam);
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
