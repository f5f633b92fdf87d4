// Windows side of sound files; see ui/sound_panel_win.h.
#include "ui/sound_panel_win.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "sound/bank.h"
#include "sound/random_sound.h"
#include "sound/sound_file.h"
#include "ui/dropped_file.h"
#include "ui/panel_layout.h"

namespace {

const char boxCaption[] = "Dorvane";

// The sound last put on the panel, for its name: written by ShowSoundOnPanel, read by SoundOfPanel.
Sound lastShown = DefaultSound();

// UTF-8 text as the wide menu functions take it.
std::wstring Wide(const char* text)
{
    // With no buffer given, the call only measures. The length -1 makes it count the terminating
    // zero too, so a name of four ASCII letters measures 5; a failure gives 0.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    // At least one element is kept, so that taking one off below cannot go under zero; failed
    // conversions end as an empty string.
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
    // Takes off the terminating zero, which the string would otherwise hold as a character.
    wide.resize(wide.size() - 1);
    return wide;
}

// The box is modal, so this returns only once the user has closed it.
void Explain(HWND window, const std::string& message)
{
    MessageBoxA(window, message.c_str(), boxCaption, MB_OK | MB_ICONWARNING);
}

// The common file dialog's path for opening (save false) or saving a sound file; empty when the
// user cancelled.
std::string AskForSoundPath(HWND window, bool save)
{
    // Must start empty, since the dialog offers what it finds here as the file name.
    char path[MAX_PATH] = {};
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    // Pairs of description and pattern, each ended by a zero. The list needs one more zero at its
    // end, which the literal's own terminator supplies.
    dialog.lpstrFilter = "Dorvane sound (*.json)\0*.json\0All files (*.*)\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrDefExt = "json";
    dialog.lpstrTitle = save ? "Save sound" : "Open sound";
    if (save) {
        // The dialog asks before accepting an existing file, because SaveSoundFile does not ask.
        // OFN_NOCHANGEDIR puts the current directory back after the user has browsed, so relative
        // paths keep their meaning.
        dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        // A zero result also covers a dialog that failed, which is then treated like a cancel.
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
    // Both readers fill the same three results, so the rest is shared. On a refusal the box keeps
    // its former text.
    if (!(midi ? ConvertMidiForBox(path, &text, &cut, &message) : ReadScoreForBox(path, &text, &cut, &message))) {
        Explain(window, message);
        return false;
    }
    SetWindowTextA(GetDlgItem(window, ScoreBoxId), text.c_str());
    // A cut text still counts as taken; the message comes once the shortened text is in the box.
    if (cut)
        Explain(window, ScoreBoxCutMessage(path, midi));
    return true;
}

}  // namespace

void ShowSoundOnPanel(HWND window, const Sound& sound)
{
    // Neither TBM_SETPOS nor CB_SETCURSEL notifies the parent window, so moving the controls
    // leaves the parameters alone; ApplySound below sets them.
    for (int k = 0; k < TrackbarCount; ++k)
        SendMessageA(GetDlgItem(window, namedTrackbars[k].id), TBM_SETPOS, TRUE, sound.position[k]);
    for (int row = 0; row < RowCount; ++row)
        SendMessageA(GetDlgItem(window, waveformListIds[row]), CB_SETCURSEL, sound.waveform[row], 0);
    // The parameters as the panel's handlers set them from these positions and items.
    ApplySound(sound);
    lastShown = sound;
    // The lit FM and AM keys are painted in the window itself, so it is repainted whole, without
    // erasing the background first.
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
        // With nothing selected the list answers CB_ERR, which is -1; that and any index past the
        // last waveform become Sine.
        sound.waveform[row] = item >= 0 && item < WaveformCount ? static_cast<uint32_t>(item) : uint32_t{Sine};
    }
    // The drawn keys are not controls, so their state comes from synth.noteFlags. The voice row is
    // left out: its flags show notes being played, which are no part of a sound.
    for (int row = FrequencyModulation; row <= AmplitudeModulation; ++row) {
        for (int n = LowestKey; n <= HighestKey; ++n)
            sound.keys[row][n] = synth.noteFlags[row][n] != 0;
    }
    // Runs last, when positions, waveforms and keys are filled in and can be compared with the
    // sound last shown.
    KeepShownName(&sound, lastShown);
    return sound;
}

bool OpenSoundFile(HWND window, const char* path)
{
    Sound sound = DefaultSound();
    std::string message;
    // The file is read into a local sound, so a refusal leaves the panel as it was.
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
    // FALSE gives the window's own copy of the menu, which may be changed; TRUE would reset it to
    // the standard one. A second call of this function would append the items again.
    HMENU menu = GetSystemMenu(window, FALSE);
    if (menu != nullptr) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, OpenSoundCommand, L"Open sound\u2026");
        AppendMenuW(menu, MF_STRING, SaveSoundCommand, L"Save sound\u2026");
        // The factory sounds, a submenu for each category.
        HMENU sounds = CreatePopupMenu();
        HMENU category = nullptr;
        // No category has this number, so the first sound opens a submenu.
        int32_t shown = -1;
        for (int32_t i = 0; i < BankSize(); ++i) {
            const BankSound& entry = BankEntry(i);
            // A submenu starts wherever the category differs from the previous sound's: categories
            // 0, 0, 1 give two. The bank must therefore be grouped by category, or one that
            // returned later would get a second submenu.
            if (entry.category != shown) {
                shown = entry.category;
                category = CreatePopupMenu();
                AppendMenuW(sounds, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(category),
                            Wide(bankCategories[shown].japanese).c_str());
            }
            // Sound 3 gets 0x1000 + 3 * 0x10 = 0x1030. The system's own commands start at 0xF000,
            // which leaves room for 3584 sounds.
            AppendMenuW(category, MF_STRING, FirstBankSoundCommand + BankSoundCommandStep * static_cast<UINT>(i),
                        Wide(entry.sound.name).c_str());
        }
        AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sounds), L"\u97F3\u8272");  // 音色
        AppendMenuW(menu, MF_STRING, RandomSoundCommand, L"\u30E9\u30F3\u30C0\u30E0\u97F3\u8272");  // ランダム音色
    }
    DragAcceptFiles(window, TRUE);
}

uint32_t NextRandomSoundSeed()
{
    // The clock at the first draw, then a step of an odd constant: a different seed every time.
    static uint32_t seed = static_cast<uint32_t>(GetTickCount()) * 2654435761u;
    // The sum wraps at 32 bits, and an odd step passes through all 2^32 values before one returns.
    seed += 0x9E3779B9u;
    return seed;
}

bool OnSoundMenuCommand(HWND window, UINT command)
{
    // The lower bound is tested before the subtraction, which is unsigned and would wrap. 0x1030
    // gives sound 3, while 0x1035 lies between two steps and is left to the caller.
    if (command == RandomSoundCommand) {
        ShowSoundOnPanel(window, RandomSound(NextRandomSoundSeed()));
    } else if (command >= FirstBankSoundCommand && (command - FirstBankSoundCommand) % BankSoundCommandStep == 0 &&
               (command - FirstBankSoundCommand) / BankSoundCommandStep < static_cast<UINT>(BankSize())) {
        ShowSoundOnPanel(window, BankEntry(static_cast<int32_t>((command - FirstBankSoundCommand) / BankSoundCommandStep)).sound);
    } else {
        return false;
    }
    SetFocus(window);
    return true;
}

// The comparisons are exact, so the caller must clear the low four bits of a WM_SYSCOMMAND value
// first.
bool OnSysCommand(HWND window, UINT command)
{
    if (OnSoundMenuCommand(window, command))
        return true;
    if (command != OpenSoundCommand && command != SaveSoundCommand)
        return false;
    const bool save = command == SaveSoundCommand;
    const std::string path = AskForSoundPath(window, save);
    // An empty path means there is nothing to do, yet the command still counts as handled. The
    // results are not needed, as both functions explain their own failures.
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
    // Frees the drop's memory, so it comes after the path is copied, and drop must not be used
    // again.
    DragFinish(drop);
    if (length == 0 || length >= sizeof path)
        return;
    OpenDroppedFile(window, path);
    // The program dragged from may still be in front, and keys reach this window only once it is
    // in the foreground with the focus.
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
