// Windows side: sound files on the panel. A sound shown on the panel as the user would set it, the
// panel's sound saved, the system menu's "Open sound…" and "Save sound…", and files dropped on the
// window. The files themselves are read and written by the portable sound/sound_file and
// ui/dropped_file.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "sound/sound.h"

// The system menu's commands (their low four bits are the system's): "Open sound…", "Save
// sound…", "ランダム音色" (Random sound), and the factory sounds of the "音色" (Sounds) submenu, one
// for each sound of the bank in its order, from FirstBankSoundCommand in steps of 0x10.
constexpr UINT OpenSoundCommand = 0x0100;
constexpr UINT SaveSoundCommand = 0x0110;
constexpr UINT RandomSoundCommand = 0x0120;
constexpr UINT FirstBankSoundCommand = 0x1000;
constexpr UINT BankSoundCommandStep = 0x0010;

// Moves the thumbs, selects the list items and lights the FM and AM keys of the sound, and sets
// every parameter by the rules the panel's handlers use (ApplySound).
void ShowSoundOnPanel(HWND window, const Sound& sound);

// The sound that the panel shows; with the name and description of the sound last shown while it
// is still that sound, unchanged.
Sound SoundOfPanel(HWND window);

// Reads the sound file at path onto the panel; a file refused or unreadable changes nothing and
// is explained in a message box. True when it was shown.
bool OpenSoundFile(HWND window, const char* path);

// Writes the panel's sound to path; a failure is explained in a message box. True when written.
bool SaveSoundFile(HWND window, const char* path);

// Adds "Open sound…", "Save sound…", the "音色" submenu of the factory sounds by category and
// "ランダム音色" to the window's system menu and accepts dropped files; after the panel exists.
void AddSoundCommands(HWND window);

// A system-menu command: true when it was one of the sound commands, which asked for a file
// through the common file dialog and opened or saved it, or put a factory or random sound on the
// panel; false for the default processing.
bool OnSysCommand(HWND window, UINT command);

// A factory sound or a random sound put on the panel, as "Open sound…" puts a file there: true
// when command is one of theirs. A submenu's item may come as WM_COMMAND too.
bool OnSoundMenuCommand(HWND window, UINT command);

// The seed of the next "ランダム音色": a new one each time, never the engine's random source.
uint32_t NextRandomSoundSeed();

// The first file dropped on the window: a sound file fills the panel, a Standard MIDI File its
// converted score, anything else is read into the score box.
void OnDropFiles(HWND window, HDROP drop);

// A file dropped, or named on the command line: opened by its kind as above.
void OpenDroppedFile(HWND window, const char* path);

// The file dropped or opened as a score: into the score box, cut to the box's limit with a
// message; true when the box took it.
bool OpenScoreFile(HWND window, const char* path);

// A Standard MIDI File dropped: its converted score (as dorvane-render --to-score makes it) into
// the score box in the same way; a malformed file is refused with a message.
bool OpenMidiFileAsScore(HWND window, const char* path);
