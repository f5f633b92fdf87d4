// A file dropped on the window, by what it holds: a sound file, a Standard MIDI File, or else a
// score for the score box. Portable; the window's side is ui/sound_panel_win.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class DroppedFileKind {
    Sound,     // named *.json
    MidiFile,  // begins with the header chunk "MThd"
    Score,     // anything else
};

// What a file named name is, by its name and its first size bytes at head (DroppedFileHeadSize
// are enough); the page asks this of a file dropped on it.
constexpr std::size_t DroppedFileHeadSize = 4;
DroppedFileKind KindOfDroppedBytes(const char* name, const uint8_t* head, std::size_t size);

// What the file at path is, by its name and its first bytes; a file that cannot be read counts as
// a score, whose reading then says why.
DroppedFileKind KindOfDroppedFile(const char* path);

// The most the score box holds, in characters.
constexpr std::size_t ScoreBoxLimit = 32767;

// The score box's text for a file's bytes: up to the first zero byte, lines ended by a carriage
// return and line feed as the box shows them, at most ScoreBoxLimit characters. True when the
// bytes held more than that.
bool ScoreBoxText(const std::string& bytes, std::string* text);

// What the window and the page say when a file named name filled the score box only in part: a
// score file, or a MIDI file's converted score.
std::string ScoreBoxCutMessage(const std::string& name, bool midi);

// The score box's text for the file at path, as ScoreBoxText makes it. True with *text set and
// *cut telling whether the file held more; false with *message saying why it cannot be read.
bool ReadScoreForBox(const char* path, std::string* text, bool* cut, std::string* message);

// The score box's text for the Standard MIDI File at path: its score as dorvane-render --to-score
// makes it (without the percussion channel), in the box's form and limit as above. False with
// *message the refusal of a malformed file or one larger than MidiFileLimit, or why it cannot be
// read.
bool ConvertMidiForBox(const char* path, std::string* text, bool* cut, std::string* message);
