// Windows side: the MIDI inputs through WINMM, each opened with CALLBACK_WINDOW so that its
// messages reach the main window as MM_MIM_DATA, one message at a time on the GUI thread.
#include "ui/midi_devices_win.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <cstring>

const MidiInDevices winmmMidiInDevices = {midiInGetNumDevs, midiInGetDevCapsA, midiInOpen, midiInStart,
                                           midiInStop, midiInReset, midiInClose};
// The WINMM calls the inputs go through: set otherwise only by the window's tests, to a fake set
// of devices; read by every function below.
MidiInDevices midiInDevices = winmmMidiInDevices;

namespace {

struct MidiInput {
    HMIDIIN handle;
    char name[MAXPNAMELEN];
};

constexpr UINT MostMidiInputs = 64;

// The inputs open now: written by OpenMidiInputs, CloseMidiInputs and OnDeviceChange (through
// Scan); read by them and by the system menu's list (ShowInputs).
MidiInput openInputs[MostMidiInputs];
UINT openCount = 0;

// The system menu's "MIDI inputs" list, once the window has one: made and filled by ShowInputs,
// forgotten by OpenMidiInputs and CloseMidiInputs as a window comes and goes.
HMENU inputsMenu = nullptr;

void CloseInput(const MidiInput& input)
{
    midiInDevices.stop(input.handle);
    midiInDevices.reset(input.handle);
    midiInDevices.close(input.handle);
}

bool OpenInput(HWND window, UINT device, const char* name)
{
    if (openCount >= MostMidiInputs)
        return false;
    HMIDIIN handle = nullptr;
    if (midiInDevices.open(&handle, device, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR)
        return false;
    if (midiInDevices.start(handle) != MMSYSERR_NOERROR) {
        midiInDevices.close(handle);
        return false;
    }
    MidiInput& input = openInputs[openCount++];
    input.handle = handle;
    lstrcpynA(input.name, name, sizeof input.name);
    return true;
}

// The devices present now, by name; an open input whose device is still there stays open (its
// number may have moved), the others are closed, and devices without an open input are opened.
void Scan(HWND window)
{
    const UINT devices = midiInDevices.count();
    bool kept[MostMidiInputs] = {};
    bool present[MostMidiInputs] = {};
    char names[MostMidiInputs][MAXPNAMELEN] = {};
    const UINT count = devices < MostMidiInputs ? devices : MostMidiInputs;
    for (UINT d = 0; d < count; ++d) {
        MIDIINCAPSA caps = {};
        if (midiInDevices.caps(d, &caps, sizeof caps) != MMSYSERR_NOERROR)
            continue;
        present[d] = true;
        lstrcpynA(names[d], caps.szPname, sizeof names[d]);
    }
    bool taken[MostMidiInputs] = {};  // devices matched to an open input
    for (UINT i = 0; i < openCount; ++i) {
        for (UINT d = 0; d < count; ++d) {
            if (present[d] && !taken[d] && std::strcmp(names[d], openInputs[i].name) == 0) {
                taken[d] = true;
                kept[i] = true;
                break;
            }
        }
    }
    UINT remaining = 0;
    for (UINT i = 0; i < openCount; ++i) {
        if (kept[i])
            openInputs[remaining++] = openInputs[i];
        else
            CloseInput(openInputs[i]);
    }
    openCount = remaining;
    for (UINT d = 0; d < count; ++d) {
        if (present[d] && !taken[d])
            OpenInput(window, d, names[d]);
    }
}

// The system menu's list shows the open inputs, or that there are none; the entries only inform.
void ShowInputs(HWND window)
{
    if (inputsMenu == nullptr) {
        HMENU systemMenu = GetSystemMenu(window, FALSE);
        if (systemMenu == nullptr)
            return;
        inputsMenu = CreatePopupMenu();
        AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(systemMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(inputsMenu), MidiInputsMenuText);
    }
    while (GetMenuItemCount(inputsMenu) > 0)
        DeleteMenu(inputsMenu, 0, MF_BYPOSITION);
    if (openCount == 0)
        AppendMenuA(inputsMenu, MF_STRING | MF_GRAYED, 0, "(none)");
    for (UINT i = 0; i < openCount; ++i)
        AppendMenuA(inputsMenu, MF_STRING | MF_DISABLED, 0, openInputs[i].name);
}

}  // namespace

void OpenMidiInputs(HWND window)
{
    ResetMidiInput();  // the pedal up, as a new window starts
    inputsMenu = nullptr;  // a new window has a system menu of its own
    Scan(window);
    ShowInputs(window);
}

void CloseMidiInputs()
{
    for (UINT i = 0; i < openCount; ++i)
        CloseInput(openInputs[i]);
    openCount = 0;
    inputsMenu = nullptr;
}

void OnMidiData(HWND window, uint8_t status, uint8_t data1, uint8_t data2)
{
    const MidiEffect effect = ApplyMidiMessage(status, data1, data2);
    for (int32_t t = 0; t < effect.thumbCount; ++t)
        SendMessageA(GetDlgItem(window, effect.thumbIds[t]), TBM_SETPOS, TRUE, effect.thumbPositions[t]);
    if (effect.listId != 0)
        SendMessageA(GetDlgItem(window, effect.listId), CB_SETCURSEL, static_cast<WPARAM>(effect.listItem), 0);
    if (effect.repaintKeys)
        InvalidateRect(window, nullptr, FALSE);
}

void OnDeviceChange(HWND window)
{
    Scan(window);
    ShowInputs(window);
}
