// Process entry: the main window and its message loop.
#include <windows.h>

#include <cstdlib>

#include "app/main_window.h"
#include "app/synth_state.h"
#include "ui/sound_panel.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int showCommand)
{
    LoadCommonControls();
    if (previousInstance == nullptr) {
        if (RegisterMainClass(instance, MainWndProc, "keyboard") == 0)
            return 0;
    }
    if (CreateMainWindow(instance, showCommand, "keyboard") == 0)
        return 0;
    // A sound file named on the command line, set on the panel once the window has started up.
    if (__argc > 1)
        OpenSoundFile(static_cast<HWND>(synth.mainWindow), __argv[1]);

    MSG message = {};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
