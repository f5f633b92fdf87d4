// Sound files: a sound as a small versioned JSON document, read and written by the window, the
// renderer and the page alike. Portable.
//
//   {"dorvane-sound": 1, "wave": "square", "controls": {"duty": 25}, "fm-keys": [57, 64]}
//   {"dorvane-sound": 2, "name": "Glass Bell", "description": "FM at a fifth and an octave", ...}
//
// The names are those of sound/sound.h (the renderer's options); the values are whole numbers in the
// named trackbars' terms. A missing field takes its default. Anything else is refused with a
// message naming the file, the field as a path ("controls.duty"), the value and what is allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/sound.h"

// The format's versions: 1 holds the waveforms, the controls and the keys; 2 adds the sound's
// "name" and "description". A file is written with the lowest version that holds what it carries,
// so a sound without a name or description is written as version 1, as before, and programs that
// read only version 1 still open it. This program reads both.
constexpr int32_t SoundFileVersion = 2;       // the newest read
constexpr int32_t SoundFileNamesVersion = 2;  // the first with "name" and "description"

// The largest sound file read: 1 MiB.
constexpr std::size_t SoundFileLimit = 1048576;

// The document's member that holds the version.
extern const char soundFileVersionKey[];  // "dorvane-sound"

// Reads the text of a sound file (length bytes, not necessarily terminated); name is how messages
// call it. True with *sound set; false with *sound untouched and *message a line such as
// "bright.json: controls.duty: 150 is not a whole number from 1 to 99".
bool ReadSoundText(const char* text, std::size_t length, const char* name, Sound* sound, std::string* message);

// The file's text: fixed key order, two-space indentation, a final newline.
std::string WriteSoundText(const Sound& sound);

enum class SoundFileResult {
    Read,        // *sound set
    Refused,     // not a sound this program reads; *message says why
    Unreadable,  // the file cannot be opened or read; *message says why
};

// Reads the sound file at path (named in messages as path).
SoundFileResult ReadSoundFile(const char* path, Sound* sound, std::string* message);

// Writes the sound to path; false with *message set when it cannot be written.
bool WriteSoundFile(const char* path, const Sound& sound, std::string* message);
