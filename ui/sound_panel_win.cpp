// Windows side of sound files; see ui/sound_panel_win.h.
#include "ui/sound_panel_win.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "sound/sound_file.h"
#include "ui/dropped_file.h"
#include "ui/panel_layout.h"

namespace {

const char boxCaption[] = "Dorvane";

void Explain(HWND window, const std::string& message)
{
    MessageBoxA(window, message.c_str(), boxCaption, MB_OK | MB_ICONWARNING);
}

// The common file dialog's path for opening (save false) or saving a sound file; empty when the
// user cancelled.
std::string AskForSoundPath(HWND window, bool save)
{
    char path[MAX_PATH] = {};
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = "Dorvane sound (*.json)\0*.json\0All files (*.*)\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrDefExt = "json";
    dialog.lpstrTitle = save ? "Save sound" : "Open sound";
    if (save) {
        dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        return GetSaveFileNameA(&dialog) ? path : "";
    }
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    return GetOpenFileNameA(&dialog) ? path : "";
}

// The score box's text from a file, read as a score or a MIDI file converted; a message when it
// was cut to the box or is refused.
bool FillScoreBox(HWND window, const char* path, bool midi)
{
    std::string text;
    bool cut = false;
    std::string message;
    if (!(midi ? ConvertMidiForBox(path, &text, &cut, &message) : ReadScoreForBox(path, &text, &cut, &message))) {
        Explain(window, message);
        return false;
    }
    SetWindowTextA(GetDlgItem(window, ScoreBoxId), text.c_str());
    if (cut)
        Explain(window, ScoreBoxCutMessage(path, midi));
    return true;
}

}  // namespace

void ShowSoundOnPanel(HWND window, const Sound& sound)
{
    for (int k = 0; k < TrackbarCount; ++k)
        SendMessageA(GetDlgItem(window, namedTrackbars[k].id), TBM_SETPOS, TRUE, sound.position[k]);
    for (int row = 0; row < RowCount; ++row)
        SendMessageA(GetDlgItem(window, waveformListIds[row]), CB_SETCURSEL, sound.waveform[row], 0);
    // The parameters as the panel's handlers set them from these positions and items.
    ApplySound(sound);
    InvalidateRect(window, nullptr, FALSE);
}

Sound SoundOfPanel(HWND window)
{
    Sound sound = DefaultSound();
    for (int k = 0; k < TrackbarCount; ++k)
        sound.position[k] =
            static_cast<int32_t>(SendMessageA(GetDlgItem(window, namedTrackbars[k].id), TBM_GETPOS, 0, 0));
    for (int row = 0; row < RowCount; ++row) {
        const LRESULT item = SendMessageA(GetDlgItem(window, waveformListIds[row]), CB_GETCURSEL, 0, 0);
        sound.waveform[row] = item >= 0 && item < WaveformCount ? static_cast<uint32_t>(item) : uint32_t{Sine};
    }
    for (int row = FrequencyModulation; row <= AmplitudeModulation; ++row) {
        for (int n = LowestKey; n <= HighestKey; ++n)
            sound.keys[row][n] = synth.noteFlags[row][n] != 0;
    }
    return sound;
}

bool OpenSoundFile(HWND window, const char* path)
{
    Sound sound = DefaultSound();
    std::string message;
    if (ReadSoundFile(path, &sound, &message) != SoundFileResult::Read) {
        Explain(window, message);
        return false;
    }
    ShowSoundOnPanel(window, sound);
    return true;
}

bool SaveSoundFile(HWND window, const char* path)
{
    std::string message;
    if (!WriteSoundFile(path, SoundOfPanel(window), &message)) {
        Explain(window, message);
        return false;
    }
    return true;
}

bool OpenScoreFile(HWND window, const char* path)
{
    return FillScoreBox(window, path, false);
}

bool OpenMidiFileAsScore(HWND window, const char* path)
{
    return FillScoreBox(window, path, true);
}

void AddSoundCommands(HWND window)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    if (menu != nullptr) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, OpenSoundCommand, L"Open sound\u2026");
        AppendMenuW(menu, MF_STRING, SaveSoundCommand, L"Save sound\u2026");
    }
    DragAcceptFiles(window, TRUE);
}

bool OnSysCommand(HWND window, UINT command)
{
    if (command != OpenSoundCommand && command != SaveSoundCommand)
        return false;
    const bool save = command == SaveSoundCommand;
    const std::string path = AskForSoundPath(window, save);
    if (!path.empty()) {
        if (save)
            SaveSoundFile(window, path.c_str());
        else
            OpenSoundFile(window, path.c_str());
    }
    SetFocus(window);
    return true;
}

void OnDropFiles(HWND window, HDROP drop)
{
    char path[MAX_PATH] = {};
    const UINT length = DragQueryFileA(drop, 0, path, sizeof path);
    DragFinish(drop);
    if (length == 0 || length >= sizeof path)
        return;
    OpenDroppedFile(window, path);
    SetForegroundWindow(window);
    SetFocus(window);
}

void OpenDroppedFile(HWND window, const char* path)
{
    switch (KindOfDroppedFile(path)) {
    case DroppedFileKind::Sound: OpenSoundFile(window, path); break;
    case DroppedFileKind::MidiFile: OpenMidiFileAsScore(window, path); break;
    case DroppedFileKind::Score: OpenScoreFile(window, path); break;
    }
}
