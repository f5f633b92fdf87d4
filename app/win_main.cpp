// Process entry: the main window and its message loop.
#include <windows.h>

#include "app/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int showCommand)
{
    LoadCommonControls();
    // Win32 always passes null here, so the class is registered at every start.
    if (previousInstance == nullptr) {
        if (RegisterMainClass(instance, MainWndProc, "keyboard") == 0)
            return 0;
    }
    if (CreateMainWindow(instance, showCommand, "keyboard") == 0)
        return 0;

    MSG message = {};
    // GetMessageA returns 0 for WM_QUIT and -1 on failure; both end the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
