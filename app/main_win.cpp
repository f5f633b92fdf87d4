// Process entry: the main window and its message loop.
#include <windows.h>

#include <cstdlib>

#include "app/main_window_win.h"
#include "app/synth_state.h"
#include "ui/sound_panel_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int showCommand)
{
    LoadCommonControls();
    if (!StartMainWindow(instance, previousInstance == nullptr, showCommand, "keyboard", MainWndProc))
        return StartFailedStatus;
    // A file named on the command line, opened once the window has started up, as if dropped.
    if (__argc > 1)
        OpenDroppedFile(static_cast<HWND>(synth.mainWindow), __argv[1]);

    MSG message = {};
    BOOL got;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // -1: the loop itself failed, which no quit message ended.
    return got < 0 ? StartFailedStatus : static_cast<int>(message.wParam);
}
