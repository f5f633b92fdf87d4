// midi-post: talks to the running program's main window from outside, as a MIDI device would.
//   midi-post send MESSAGE...   posts each MESSAGE, six hexadecimal digits "status data1 data2"
//                               (e.g. 90457F), to the window as MM_MIM_DATA, packed as a device
//                               packs it
//   midi-post thumb ID          prints the thumb position of the trackbar with control id ID
//   midi-post list ID           prints the selected item of the list with control id ID
//   midi-post text ID           prints the text of the control with control id ID
// Exit status 0 done, 1 no window, 2 bad arguments.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ParseMessage(const char* text, LPARAM* packed)
{
    if (std::strlen(text) != 6)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (*end != '\0')
        return false;
    const unsigned long status = (value >> 16) & 0xFF, data1 = (value >> 8) & 0xFF, data2 = value & 0xFF;
    *packed = static_cast<LPARAM>(status | (data1 << 8) | (data2 << 16));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    HWND window = FindWindowA("keyboard", "Dorvane");
    if (window == nullptr) {
        std::fprintf(stderr, "midi-post: no Dorvane window\n");
        return 1;
    }
    if (std::strcmp(argv[1], "send") == 0) {
        for (int i = 2; i < argc; ++i) {
            LPARAM packed = 0;
            if (!ParseMessage(argv[i], &packed)) {
                std::fprintf(stderr, "midi-post: bad message '%s'\n", argv[i]);
                return 2;
            }
            while (!PostMessageA(window, MM_MIM_DATA, 0, packed))
                Sleep(1);  // the window's queue is full: let it catch up
        }
        return 0;
    }
    const int id = std::atoi(argv[2]);
    HWND control = GetDlgItem(window, id);
    if (control == nullptr)
        return 1;
    if (std::strcmp(argv[1], "thumb") == 0)
        std::printf("%ld\n", static_cast<long>(SendMessageA(control, TBM_GETPOS, 0, 0)));
    else if (std::strcmp(argv[1], "list") == 0)
        std::printf("%ld\n", static_cast<long>(SendMessageA(control, CB_GETCURSEL, 0, 0)));
    else if (std::strcmp(argv[1], "text") == 0) {
        static char text[65536];
        SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        std::printf("%s\n", text);
    } else
        return 2;
    return 0;
}
